// Where the display puts each text and field of a screen, and how table rows are drawn.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <string>

#include "SampleScreens.h"
#include "app/DisplayLook.h"
#include "app/InstrumentPanelWidget.h"
#include "app/QtTexts.h"
#include "app/ScreenLayout.h"
#include "app/TableLayout.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "view/Screens.h"

namespace rudiv::gui {
namespace {

// Both areas are 551 pixels wide, and kWithoutStatus is 23 pixels taller (257 − 234). Tests that
// loop over both check that positions follow the height handed to LayoutScreen rather than a fixed
// screen size.
constexpr QSize kWithStatus(551, 234);
constexpr QSize kWithoutStatus(551, 257);

// The expected texts below, such as "1,23 грн" and the panel captions, are the Russian ones, so
// each test switches UiRussian on and TearDown sets it back to false.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { UiRussian = true; }
  void TearDown() override { UiRussian = false; }
};

// Turns the UTF-8 literals in these tests into QString so they can be compared with the text that
// is drawn.
QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// For each message, in both areas, the message has 8-pixel margins on each side (width = area
// width − 16), is centred and word-wrapped, and is centred vertically with top = (H − h) / 2. For
// example, a 40-pixel-high message in the 234-high area starts at (234 − 40) / 2 = 97.
TEST_F(LayoutTest, MessageIsWrappedAndCentredInTheScreen) {
  struct Case {
    const char* text;
    bool wraps;
  };
  // The third case holds a carriage return. It must give more than one line, yet the \r must never
  // reach the drawn text, which is checked below.
  const Case cases[] = {
      {"Вставьте карту...", false},
      {"Связь с сервером прервана. Операция не выполнена, деньги с карты не списаны.", true},
      {"Первая строка\rвторая строка", true},
  };
  for (const QSize area : {kWithStatus, kWithoutStatus}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      // LayoutScreen takes the model, a PIN field, an amount field and the area. A message screen
      // has no entry, so empty fields are passed. Texts go in as CP1251 through Utf8ToCp1251 and
      // come back as Unicode QStrings.
      const ScreenLayout layout = LayoutScreen(ViewShowMessage(Utf8ToCp1251(c.text)), {}, {}, area);
      const DrawnText* message = layout.Find(TextRole::Message);
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(message->rect.left(), 8);
      EXPECT_EQ(message->rect.width(), area.width() - 16);
      EXPECT_TRUE(message->flags & Qt::AlignHCenter);
      EXPECT_TRUE(message->flags & Qt::TextWordWrap);
      EXPECT_EQ(message->rect.top(), (area.height() - message->rect.height()) / 2);
      // Wrapping is detected by height alone: a rectangle taller than one line spacing of the
      // message font holds at least two lines.
      const int lineHeight = QFontMetrics(MessageFont()).lineSpacing();
      EXPECT_EQ(message->rect.height() > lineHeight, c.wraps);
      EXPECT_FALSE(message->text.contains(u'\r'));
      EXPECT_EQ(layout.Find(TextRole::Title), nullptr);
    }
  }
}

// The note starts 10 pixels from the left, ends 6 pixels above the bottom and stays at least 10
// pixels from the right edge. The long note must therefore wrap rather than run past the edge. Its
// text comes back unchanged as Unicode.
TEST_F(LayoutTest, NoteEndsSixPixelsAboveTheBottomAndWrapsWhenTooWide) {
  const char* notes[] = {"Повторите операцию.",
                         "Карта не отвечает. Проверьте, правильно ли она вставлена в ридер, и "
                         "повторите операцию."};
  for (const char* note : notes) {
    SCOPED_TRACE(note);
    const ScreenLayout layout = LayoutScreen(
        ViewShowMessageWithNote(Utf8ToCp1251("Ошибка"), Utf8ToCp1251(note)), {}, {}, kWithStatus);
    const DrawnText* drawn = layout.Find(TextRole::Note);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->rect.left(), 10);
    // QRect's top + height is one past bottom(), so this puts the first pixel below the note at
    // 234 − 6 = 228.
    EXPECT_EQ(drawn->rect.top() + drawn->rect.height(), kWithStatus.height() - 6);
    EXPECT_LE(drawn->rect.right(), kWithStatus.width() - 10);
    EXPECT_EQ(drawn->text, U(note));
    EXPECT_NE(layout.Find(TextRole::Message), nullptr);
  }
}

// Every screen kind with a title draws it at (8, 4) in a 21-pixel font, and the title is the
// model's title passed through ToQ.
TEST_F(LayoutTest, TitleSitsTopLeftOnEveryScreenThatHasOne) {
  PinField pin;
  AmountField amount;
  const std::pair<const char*, ScreenModel> screens[] = {
      {"menu", samples::Menu(9)},
      {"card info", samples::CardInfo()},
      {"journal", samples::JournalScreen()},
      {"limits", ViewShowLimits(samples::Purse(0))},
      {"confirmation", samples::Confirmation(3)},
      {"pin entry", ViewShowPinEntry(samples::Purse(0), true, pin)},
      {"load amount", ViewShowLoadAmount(samples::Purse(0), 100, amount)},
  };
  for (const auto& [name, screen] : screens) {
    SCOPED_TRACE(name);
    // The same pin and amount fields go to every screen. Screens without an entry field still lay
    // out their title the same way.
    const ScreenLayout layout = LayoutScreen(screen, pin, amount, kWithStatus);
    const DrawnText* title = layout.Find(TextRole::Title);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect.topLeft(), QPoint(8, 4));
    EXPECT_EQ(title->font.pixelSize(), 21);  // 16 points at 96 dots per inch
    EXPECT_EQ(title->text, ToQ(screen.title));
  }
}

// A menu gets a list and a confirmation gets a text box, never both. Both start at y 36 under the
// title and end 4 pixels above the bottom (36 + H − 40). The list is inset 48 pixels on the left
// and 16 on the right, and the text box 16 on each side. In the 551×234 area the list is QRect(48,
// 36, 487, 194), which is where the 487-pixel table width below comes from.
TEST_F(LayoutTest, ListAndTextBoxFillTheScreenBelowTheTitle) {
  for (const QSize area : {kWithStatus, kWithoutStatus}) {
    const ScreenLayout list = LayoutScreen(samples::Menu(3), {}, {}, area);
    EXPECT_EQ(list.list, QRect(48, 36, area.width() - 64, area.height() - 40));
    EXPECT_TRUE(list.textBox.isNull());
    const ScreenLayout box = LayoutScreen(samples::Confirmation(3), {}, {}, area);
    EXPECT_EQ(box.textBox, QRect(16, 36, area.width() - 32, area.height() - 40));
    EXPECT_TRUE(box.list.isNull());
  }
}

// Step 1 of the PIN change has two info lines whose captions end exactly at the centre (551 / 2 =
// 275), so the values start in one column. The lines start at a quarter of the height, 234 × 25 /
// 100 = 58, then 76. The prompt is 32 pixels lower at 108, and the 160×36 field is 24 pixels below
// the prompt.
TEST_F(LayoutTest, PinChangeCaptionsEndAtTheCentreAndTheFieldFollowsThePrompt) {
  PinField pin;
  const ScreenModel screen = ViewShowPinChange(1, PinChangePrompt(1), samples::Purse(0), true, pin);
  // The digits are typed after the model is built. The stars come from the pin field handed to
  // LayoutScreen, so three digits show as "***".
  for (const char* digit : {"1", "9", "3"}) PinFieldDigit(pin, digit);
  const ScreenLayout layout = LayoutScreen(screen, pin, {}, kWithStatus);
  const int h = kWithStatus.height();
  const int w = kWithStatus.width();
  const QFontMetrics metrics(InfoFont());
  for (int i = 0; i < 2; ++i) {
    const DrawnText* line = layout.Find(TextRole::Info, i);
    ASSERT_NE(line, nullptr);
    const QString caption = ToQ(screen.infoLines[static_cast<std::size_t>(i)].caption);
    EXPECT_TRUE(line->text.startsWith(caption));
    // Caption left edge plus caption width must equal w / 2, so the captions are right-aligned to
    // the centre.
    EXPECT_EQ(line->rect.left() + metrics.horizontalAdvance(caption), w / 2);
    EXPECT_EQ(line->rect.top(), h * 25 / 100 + 18 * i);
  }
  const DrawnText* prompt = layout.Find(TextRole::Prompt);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->rect.top(), h * 25 / 100 + 18 + 32);
  // The tolerance of 1 allows for rounding when a centred width leaves an odd remainder.
  EXPECT_NEAR(prompt->rect.center().x(), w / 2, 1);
  ASSERT_TRUE(layout.pinField);
  EXPECT_EQ(layout.pinField->frame, QRect((w - 160) / 2, prompt->rect.top() + 24, 160, 36));
  const DrawnText* stars = layout.Find(TextRole::PinText);
  ASSERT_NE(stars, nullptr);
  EXPECT_EQ(stars->text, QStringLiteral("***"));
}

// On both entry screens the prompt starts at 40% of the height (234 → 93, 257 → 102), and the
// 160×36 field is centred 24 pixels below it. The inner rectangle is inset 4 pixels. The star text
// is inset 6 across and 4 down, the amount text 6 across and 6 down.
TEST_F(LayoutTest, EntryFieldsSitUnderTheCentredPromptAtFortyPercent) {
  PinField pin;
  AmountField amount;
  const ScreenModel pinScreen = ViewShowPinEntry(samples::Check(0), false, pin);
  for (const char* digit : {"4", "7", "1", "1"}) PinFieldDigit(pin, digit);
  const ScreenModel amountScreen = ViewShowLoadAmount(samples::Purse(0), 500000, amount);
  // The typed digits 1, 2, 3 are read as hundredths, so the field shows 1,23 followed by the
  // currency.
  for (const char* digit : {"1", "2", "3"}) AmountFieldDigit(amount, digit, samples::Purse(0));

  for (const QSize area : {kWithStatus, kWithoutStatus}) {
    const int top = area.height() * 40 / 100;
    const QRect frame((area.width() - 160) / 2, top + 24, 160, 36);

    const ScreenLayout pinLayout = LayoutScreen(pinScreen, pin, amount, area);
    ASSERT_TRUE(pinLayout.pinField);
    EXPECT_EQ(pinLayout.pinField->frame, frame);
    EXPECT_EQ(pinLayout.pinField->inner, QRect(frame.topLeft() + QPoint(4, 4), QSize(152, 28)));
    EXPECT_FALSE(pinLayout.amountField);
    EXPECT_EQ(pinLayout.Find(TextRole::Prompt)->rect.top(), top);
    const DrawnText* stars = pinLayout.Find(TextRole::PinText);
    EXPECT_EQ(stars->text, QStringLiteral("****"));
    EXPECT_EQ(stars->rect, QRect(frame.topLeft() + QPoint(6, 4), QSize(148, 24)));
    // The stars use the face of the bold 24-pixel Times font, so only the family and the weight
    // are compared.
    EXPECT_EQ(stars->font.family(), TimesFont(24, true).family());
    EXPECT_TRUE(stars->font.bold());

    const ScreenLayout amountLayout = LayoutScreen(amountScreen, pin, amount, area);
    ASSERT_TRUE(amountLayout.amountField);
    EXPECT_EQ(amountLayout.amountField->frame, frame);
    const DrawnText* value = amountLayout.Find(TextRole::AmountText);
    EXPECT_EQ(value->text, U("1,23 грн"));
    EXPECT_EQ(value->rect, QRect(frame.topLeft() + QPoint(6, 6), QSize(148, 24)));
    EXPECT_TRUE(value->flags & Qt::AlignHCenter);
    // The pin field still holds four digits, but only the field that belongs to the screen is
    // drawn.
    EXPECT_EQ(amountLayout.Find(TextRole::PinText), nullptr);
  }
}

// ---- table rows -----------------------------------------------------------------------------

TEST_F(LayoutTest, JournalRowsAreTallWithBoldFirstPieceRightAlignedDatesAndRedAlerts) {
  // The journal is laid out at the list width of 487 pixels. Rows are 54 pixels high so the second
  // cell holds two lines. Every row has a dotted top, only the last row a dotted bottom, none a
  // double bottom, and only row 0 the selection background.
  const ScreenModel screen = samples::JournalScreen();
  const ScreenTable& table = *screen.table;
  const std::vector<int> widths = table.ColumnWidths(487);
  const int rowHeight = table.rowHeight;
  ASSERT_EQ(rowHeight, 54);
  const int rows = static_cast<int>(table.rows.size());
  for (int row = 0; row < rows; ++row) {
    SCOPED_TRACE(row);
    const int top = row * rowHeight;
    const std::vector<DrawnCell> cells = LayoutTableRow(table, row, top, widths);
    ASSERT_EQ(cells.size(), 2u);
    for (const DrawnCell& cell : cells) {
      EXPECT_TRUE(cell.dottedTop);
      EXPECT_EQ(cell.dottedBottom, row == rows - 1);
      EXPECT_FALSE(cell.doubleBottom);
      EXPECT_EQ(cell.background, row == 0 ? SelectionColor() : BackgroundColor());
    }
    const DrawnCell& first = cells[0];
    ASSERT_FALSE(first.pieces.empty());
    EXPECT_TRUE(first.pieces[0].font.bold());
    // The bold first piece starts 16 pixels in and 1 + 4 pixels below the row top.
    EXPECT_EQ(first.pieces[0].topLeft, QPoint(16, top + 1 + 4));
    const DrawnCell& second = cells[1];
    ASSERT_EQ(second.pieces.size(), 2u);
    for (std::size_t i = 0; i < second.pieces.size(); ++i) {
      const DrawnPiece& piece = second.pieces[i];
      EXPECT_FALSE(piece.font.bold());
      // Right-aligned 32 pixels before the cell's right edge.
      EXPECT_EQ(piece.topLeft.x() + QFontMetrics(piece.font).horizontalAdvance(piece.text),
                widths[0] + widths[1] - 32);
    }
    // The second piece sits at the bottom of the cell.
    const int lineHeight = QFontMetrics(second.pieces[1].font).height();
    // The status is placed up from the row's bottom. With a 16-pixel line height, row 0 gives 0 +
    // 54 − 16 − 8 + 4 = 34.
    EXPECT_EQ(second.pieces[1].topLeft.y(), top + rowHeight - lineHeight - 8 + 4);
  }
  // Entry 3 failed and entry 4 is unfinished: their status is red, the others' is not.
  const QColor colours[] = {ForegroundColor(), ForegroundColor(), AlertColor(), AlertColor(),
                            ForegroundColor()};
  // Each row is laid out again at top 0, since the colour does not depend on position. The status
  // text must also carry no NUL characters.
  for (int row = 0; row < rows; ++row) {
    const DrawnPiece& status = LayoutTableRow(table, row, 0, widths)[1].pieces[1];
    EXPECT_EQ(status.color, colours[row]) << row;
    EXPECT_FALSE(status.text.contains(QChar(0))) << row;
  }
}

// The right gap is 32 pixels and the indent 2. Text wider than 120 − 32 − 2 = 86 pixels starts at
// the indent, at 300 + 2, instead of spilling left into the first column.
TEST_F(LayoutTest, RightAlignedTextWiderThanItsCellStartsAtTheIndent) {
  const ScreenModel screen = samples::JournalScreen();
  // A narrow second column: the red status of entry 3 does not fit before the gap.
  const std::vector<int> widths = {300, 120};
  const DrawnPiece status = LayoutTableRow(*screen.table, 2, 0, widths)[1].pieces[1];
  ASSERT_GT(QFontMetrics(status.font).horizontalAdvance(status.text), 120 - 32 - 2);
  EXPECT_EQ(status.topLeft.x(), 300 + 2);
}

// The card info table splits 487 into 292 + 195. The header row is italic and has a double line
// under it and no dotted top. The first data row is selected and the header is not.
TEST_F(LayoutTest, HeaderRowIsItalicAndUnderlinedTwiceAndTextIsCentredVertically) {
  const ScreenModel screen = samples::CardInfo();
  const ScreenTable& table = *screen.table;
  const std::vector<int> widths = table.ColumnWidths(487);
  EXPECT_EQ(widths, (std::vector<int>{292, 195}));
  const std::vector<DrawnCell> header = LayoutTableRow(table, 0, 0, widths);
  const std::vector<DrawnCell> data = LayoutTableRow(table, 1, 24, widths);
  for (const DrawnCell& cell : header) {
    EXPECT_TRUE(cell.doubleBottom);
    EXPECT_FALSE(cell.dottedTop);
    ASSERT_EQ(cell.pieces.size(), 1u);
    EXPECT_TRUE(cell.pieces[0].font.italic());
  }
  EXPECT_EQ(header[0].background, BackgroundColor());
  EXPECT_EQ(data[0].background, SelectionColor());  // the first data row starts selected
  const int lineHeight = QFontMetrics(TableFont()).height();
  // Data rows here are 24 high, and text is centred in them. With a 16-pixel line, the text top is
  // 24 + (24 − 16) / 2 = 28.
  EXPECT_EQ(data[0].pieces[0].topLeft, QPoint(16, 24 + (24 - lineHeight) / 2));
  EXPECT_EQ(data[1].pieces[0].topLeft, QPoint(292 + 2, 24 + (24 - lineHeight) / 2));
  EXPECT_FALSE(data[0].pieces[0].font.italic());
  EXPECT_FALSE(data[0].doubleBottom);
}

// ---- instrument panel -------------------------------------------------------------------------

TEST_F(LayoutTest, PanelCaptionsEndFivePixelsLeftOfTheCentre) {
  // The panel is 212×67 with its centre at x 106, so captions end at 101. The first line starts 6
  // pixels from the top and the second ends 6 pixels from the bottom. The third line sits halfway
  // between them. A balance of 150000 shows as 1500,00, in hundredths.
  const QSize panel(212, 67);
  const QFontMetrics metrics(PanelFont());
  const InstrumentPanelModel model = ViewShowInstrument(samples::Purse(150000));
  const std::vector<PanelLine> lines = LayoutPanel(model, panel);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const QString caption = ToQ(model.lines[i].caption);
    EXPECT_EQ(lines[i].rect.left() + metrics.horizontalAdvance(caption), 106 - 5) << i;
    EXPECT_TRUE(lines[i].text.startsWith(caption));
  }
  EXPECT_EQ(lines[0].rect.top(), 6);
  EXPECT_EQ(lines[1].rect.top(), 67 - metrics.height() - 6);
  EXPECT_EQ(lines[2].rect.top(), (lines[0].rect.top() + lines[1].rect.top()) / 2);
  EXPECT_EQ(lines[0].text, U("Инструмент:  кошелек"));
  EXPECT_EQ(lines[1].text, U("Остаток:  1500,00"));

  // With no instrument chosen, the panel draws one line centred in both directions, at (106, 33).
  const std::vector<PanelLine> none =
      LayoutPanel(ViewShowInstrument(samples::Purse(0, false)), panel);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].text, U("Инструмент не выбран"));
  EXPECT_NEAR(none[0].rect.center().x(), 106, 1);
  EXPECT_NEAR(none[0].rect.center().y(), 33, 1);
}

// The design's faces are asked for by an installed name; the face drawn is the one the font
// system gives for the design's own name, whether the design face or its metric-compatible twin.
TEST(DisplayLook, DesignFacesAreAskedForByTheNameOfTheFaceDrawn) {
  // Each font helper must ask for an installed family. The face the font system resolves for that
  // name must also match the face it resolves for the design name at the same pixel size, so the
  // text measures the same either way.
  const struct {
    const char* design;
    QFont font;
  } kFaces[] = {{"Arial", ArialFont(12)},
                {"Courier New", CourierFont(10)},
                {"Times New Roman", TimesFont(24, true)}};
  const QStringList installed = QFontDatabase::families();
  for (const auto& face : kFaces) {
    SCOPED_TRACE(face.design);
    EXPECT_TRUE(installed.contains(face.font.family(), Qt::CaseInsensitive))
        << face.font.family().toStdString();
    QFont byDesignName(QString::fromLatin1(face.design));
    // The pixel size is copied because the face chosen can depend on size.
    byDesignName.setPixelSize(face.font.pixelSize());
    EXPECT_EQ(QFontInfo(face.font).family(), QFontInfo(byDesignName).family());
  }
}

}  // namespace
}  // namespace rudiv::gui
