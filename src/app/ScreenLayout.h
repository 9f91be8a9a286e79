#pragma once
// Where the screen area's labels and fields go for one screen model: plain geometry, so that
// painting and tests read the same placements.
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv::gui {

enum class TextRole { Message, Title, Note, Info, Prompt, PinText, AmountText };

struct DrawnText {
  TextRole role;
  QString text;
  QRect rect;  // the label: text drawn from its top
  QFont font;
  int flags = 0;  // Qt::AlignmentFlag | Qt::TextFlag
};

// The PIN and amount fields: a frame in the foreground colour around an inner area.
struct FieldBox {
  QRect frame;
  QRect inner;
};

struct ScreenLayout {
  std::vector<DrawnText> texts;
  std::optional<FieldBox> pinField;
  std::optional<FieldBox> amountField;
  QRect list;     // null without a table
  QRect textBox;  // null without a text box

  const DrawnText* Find(TextRole role, int index = 0) const;
};

// Frame of the PIN and amount fields.
inline constexpr int kFieldWidth = 160;
inline constexpr int kFieldHeight = 36;
// The marker icon beside the selected row.
inline constexpr int kMarkerSize = 32;
inline constexpr int kMarkerLeft = 8;

ScreenLayout LayoutScreen(const ScreenModel& screen, const PinField& pin, const AmountField& amount,
                          QSize area);

}  // namespace rudiv::gui
