/*
 * Turns a screen model, the PIN and amount strings and the area size into a ScreenLayout. The
 * layout holds a list of placed texts with role, font and flags, optional frames for the PIN and
 * amount fields, and rects for the list table and the text box. Texts are appended in a fixed
 * order: message, title, note, info lines, prompt, PIN text, amount text. Find relies on that
 * order to pick the n-th text of a role.
 */
#include "app/ScreenLayout.h"

#include <QFontMetrics>
#include <algorithm>

#include "app/DisplayLook.h"
#include "app/LabelText.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

namespace {

// The title label's place on screens that have one.
constexpr int kTitleLeft = 8;
constexpr int kTitleTop = 4;
// The note sits at left 10, its bottom this far above the screen's bottom.
constexpr int kNoteLeft = 10;
constexpr int kNoteBottomGap = 6;
// The message wraps at the screen's width less this.
constexpr int kMessageMargin = 16;
// List table and text box: their place below the title.
constexpr int kListLeft = 48;
constexpr int kTextBoxLeft = 16;
constexpr int kBoxTop = 36;

constexpr int kSingleLine = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

// The rect is exactly as wide as the text's advance and one font line high.
DrawnText SingleLine(TextRole role, const QString& text, const QFont& font, QPoint at) {
  const QFontMetrics metrics(font);
  return {role, text, QRect(at, QSize(metrics.horizontalAdvance(text), metrics.height())), font,
          kSingleLine};
}

// A label whose height fits the text wrapped to width, left at x, top from the callback.
template <typename TopOf>
DrawnText Wrapped(TextRole role, const QString& text, const QFont& font, int x, int width,
                  int align, TopOf topOf) {
  const QFontMetrics metrics(font);
  const int flags = align | Qt::AlignTop | Qt::TextWordWrap;
  // Height is measured by wrapping into a very tall box of the given width and is never less than
  // one line, so an empty text still takes one line.
  const int height = std::max(
      metrics.height(), metrics.boundingRect(QRect(0, 0, width, 10000), flags, text).height());
  return {role, text, QRect(x, topOf(height), width, height), font, flags};
}

FieldBox FieldAt(int width, int top) {
  // The frame is centred horizontally. The inner rect is 4 pixels in on each side, so the
  // foreground fill shows as a 4-pixel border.
  const QRect frame((width - kFieldWidth) / 2, top, kFieldWidth, kFieldHeight);
  return {frame, frame.adjusted(4, 4, -4, -4)};
}

}  // namespace

const DrawnText* ScreenLayout::Find(TextRole role, int index) const {
  for (const DrawnText& text : texts) {
    // The post-decrement counts matches of role in insertion order: index 0 gives the first match,
    // and Find(TextRole::Info, 1) gives the second info line.
    if (text.role == role && index-- == 0) return &text;
  }
  return nullptr;
}

ScreenLayout LayoutScreen(const ScreenModel& screen, const PinField& pin, const AmountField& amount,
                          QSize area) {
  const int width = area.width();
  const int height = area.height();
  ScreenLayout layout;

  // The message is centred both ways: at width W it spans 8 to W−8, and its top puts the wrapped
  // block in the middle of the height.
  if (!screen.message.empty()) {
    layout.texts.push_back(Wrapped(TextRole::Message, LabelText(screen.message), MessageFont(),
                                   kMessageMargin / 2, width - kMessageMargin, Qt::AlignHCenter,
                                   [height](int h) { return (height - h) / 2; }));
  }
  if (!screen.title.empty()) {
    layout.texts.push_back(
        SingleLine(TextRole::Title, LabelText(screen.title), TitleFont(), {kTitleLeft, kTitleTop}));
  }
  if (!screen.note.empty()) {
    // A note wider than the screen wraps upwards, so that its end is not cut off.
    const QString note = LabelText(screen.note);
    const QFont font = TitleFont();
    const int room = width - 2 * kNoteLeft;
    // A note that fits and has no line break stays one line at the bottom. Otherwise it wraps to
    // the room and its top rises by its wrapped height, so the last line stays kNoteBottomGap
    // above the bottom.
    if (QFontMetrics(font).horizontalAdvance(note) <= room && !note.contains(u'\n')) {
      const int h = QFontMetrics(font).height();
      layout.texts.push_back(
          SingleLine(TextRole::Note, note, font, {kNoteLeft, height - h - kNoteBottomGap}));
    } else {
      layout.texts.push_back(Wrapped(TextRole::Note, note, font, kNoteLeft, room, Qt::AlignLeft,
                                     [height](int h) { return height - h - kNoteBottomGap; }));
    }
  }
  for (std::size_t i = 0; i < screen.infoLines.size(); ++i) {
    // The caption ends at the centre; the value follows it.
    const CaptionedText& line = screen.infoLines[i];
    const QFont font = InfoFont();
    // Example: at width 300 with a caption 80 pixels wide, the text starts at 70, so the caption
    // ends at the centre, 150.
    const int left = width / 2 - QFontMetrics(font).horizontalAdvance(ToQ(line.caption));
    // An info line with no matching entry in infoTops is placed at the top, 0.
    const int top = i < screen.infoTops.size() ? screen.infoTops[i].At(height) : 0;
    layout.texts.push_back(SingleLine(TextRole::Info, ToQ(line.Text()), font, {left, top}));
  }
  if (!screen.prompt.empty()) {
    const QString prompt = ToQ(screen.prompt);
    const QFont font = PromptFont();
    // The prompt is centred horizontally.
    const int left = (width - QFontMetrics(font).horizontalAdvance(prompt)) / 2;
    layout.texts.push_back(
        SingleLine(TextRole::Prompt, prompt, font, {left, screen.promptTop.At(height)}));
  }
  if (screen.pinField.shown) {
    const FieldBox box = FieldAt(width, screen.pinField.top.At(height));
    layout.pinField = box;
    // The PIN text starts 2 pixels right of the inner corner in a fixed 148×24 box, left-aligned.
    // The amount text below is also 2 pixels lower and centred.
    layout.texts.push_back({TextRole::PinText, ToQ(pin.shown),
                            QRect(box.inner.topLeft() + QPoint(2, 0), QSize(148, 24)), PinFont(),
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine});
  }
  if (screen.amountField.shown) {
    const FieldBox box = FieldAt(width, screen.amountField.top.At(height));
    layout.amountField = box;
    layout.texts.push_back({TextRole::AmountText, ToQ(amount.shown),
                            QRect(box.inner.topLeft() + QPoint(2, 2), QSize(148, 24)), AmountFont(),
                            Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine});
  }
  if (screen.table) {
    // The list starts at kListLeft and stops 16 pixels from the right and 4 from the bottom. The
    // text box below keeps kTextBoxLeft on both sides.
    layout.list = QRect(kListLeft, kBoxTop, width - kListLeft - 16, height - kBoxTop - 4);
  }
  if (screen.textBox) {
    layout.textBox = QRect(kTextBoxLeft, kBoxTop, width - 2 * kTextBoxLeft, height - kBoxTop - 4);
  }
  return layout;
}

}  // namespace rudiv::gui
