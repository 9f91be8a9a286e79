#include "receipts/ReceiptContent.h"

#include <algorithm>
#include <array>

#include "card/Client.h"
#include "common/Bytes.h"
#include "common/CardDates.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Printed for a field that the record does not hold.
constexpr std::string_view kUnknown = "\?\?\?";

// A receipt layout: the first character gives the width (a blank: 32), the others are line
// letters.
constexpr std::string_view kPurchaseLayout = " BADEFHIGJKLAMNAC";
// Compared with the purchase layout this drops D, M, N and one A, so there is no receipt number,
// no collection number and no data block.
constexpr std::string_view kBalanceLayout = " BAEFHIGJKLAC";

std::string_view LayoutOf(ReceiptKind kind) {
  return kind == ReceiptKind::AccountBalance ? kBalanceLayout : kPurchaseLayout;
}

// Pads on the left only: 7 with 3 digits gives "007", while 1234 with 3 digits stays "1234".
std::string ZeroPadded(std::uint32_t value, std::size_t digits) {
  std::string text = CardinalToText(value);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

std::string UpperHex(std::string_view bytes) {
  return UpperText(HexText(bytes));
}

// Views a fixed-size byte field as all N raw bytes, zeros included, without looking for a
// terminator.
template <std::size_t N>
std::string_view Bytes(const std::uint8_t (&field)[N]) {
  return std::string_view(reinterpret_cast<const char*>(field), N);
}

bool EndsWithLineBreak(std::string_view text) {
  return !text.empty() && (text.back() == '\r' || text.back() == '\n');
}

// Empty pieces add nothing; any other piece ends with exactly one line break, so a piece already
// ending in CR or LF is not given a second, blank line.
void AppendPiece(std::string& text, std::string_view piece) {
  if (piece.empty()) return;
  text += piece;
  if (!EndsWithLineBreak(piece)) text += kCrLf;
}

// Writes the line group of one layout letter per call and writes nothing for an unknown letter. It
// holds references to the TCheck and to its record's Check, so the TCheck must outlive the writer
// and its record must stay unchanged while letters are written.
class ReceiptWriter {
 public:
  ReceiptWriter(TCheck& check, ReceiptKind kind, bool recovery)
      : check_(check), c_(check.record.Check), kind_(kind), recovery_(recovery) {}

  void Letter(char letter) {
    switch (letter) {
      case 'A':
        Line(std::string(check_.width, '-'));
        break;
      case 'B':
        WrappedLines(check_.record.HeaderText);
        break;
      case 'C':
        WrappedLines(check_.record.FooterText);
        break;
      case 'D':
        Pair(Lang("Чек-квитанция", "Чек-квитанцiя"),
             c_.TerminalPresent ? CardinalToText(c_.ReceiptNumberValue()) : Unknown());
        break;
      case 'E':
        Pair(Lang("Терминал", "Термiнал"), c_.TerminalPresent ? TerminalText() : Unknown());
        break;
      case 'F':
        Pair(Lang("Карта", "Картка"),
             c_.CardNumberPresent
                 ? CardNumberText(Bytes(c_.NumberFormat), Bytes(c_.CardSerial), Bytes(c_.CardGroup))
                 : Unknown());
        break;
      case 'G':
        Pair(Lang("Инструмент", "Iнструмент"), InstrumentText());
        break;
      case 'H':
        if (c_.DateTimePresent)
          Line(CardDateText(Bytes(c_.Date)) + " " + CardTimeText(Bytes(c_.Time)));
        break;
      case 'I':
        OperationLines();
        break;
      case 'J':
        Pair(Lang("Сумма операции", "Сума операції"),
             ReceiptAmountText(check_, ReceiptAmount::Operation));
        break;
      case 'K':
        Pair(Lang("Транс.", "Транс."),
             c_.TransactionPresent ? UpperHex(Bytes(c_.Transaction)) : Unknown());
        break;
      case 'L':
        Pair(Lang("Операция", "Операцiя"), ReceiptSucceeded(kind_, c_, recovery_)
                                               ? Lang("успешна", "успiшна")
                                               : Lang("не состоялась", "не вiдбулась"));
        break;
      case 'M':
        Pair(Lang("Номер сбора", "Номер збору"),
             c_.TerminalPresent ? CardinalToText(ReadBigEndian16(c_.CollectionNumber)) : Unknown());
        break;
      case 'N':
        DataBlockLines();
        break;
      default:
        break;
    }
  }

 private:
  static std::string Unknown() { return std::string(kUnknown); }

  void Line(std::string_view line) {
    check_.text += line;
    check_.text += kCrLf;
  }

  // Label on the left, value on the right, exactly the width; a label too long for its value
  // is cut, and a value as wide as the line leaves the line empty.
  void Pair(std::string_view label, std::string_view value) {
    const std::size_t width = check_.width;
    // At width 32, label 8 and value 10 leave 14 spaces between them. Label 25 and value 10 make
    // 35, so the label is cut to 22 and joined directly to the value. Label 22 and value 10 make
    // exactly 32, take the second branch and keep the label whole with no space.
    if (label.size() + value.size() < width) {
      Line(std::string(label) + std::string(width - label.size() - value.size(), ' ') +
           std::string(value));
    } else if (value.size() < width) {
      Line(std::string(label.substr(0, width - value.size())) + std::string(value));
    } else {
      Line({});
    }
  }

  // Ends every wrapped line with CR LF whatever WrapText used, stripping a CR before each LF
  // first. Blank lines inside are kept, and a final LF adds no empty line because the loop stops
  // when start reaches the end.
  void WrappedLines(std::string_view text) {
    const std::string wrapped = WrapText(text, check_.width);
    std::size_t start = 0;
    while (start < wrapped.size()) {
      std::size_t end = wrapped.find('\n', start);
      if (end == std::string::npos) end = wrapped.size();
      std::string_view line(wrapped.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(line);
      start = end + 1;
    }
  }

  std::string TerminalText() const {
    // Bytes 1..3 form a 24-bit big-endian number of at most 16777215, so 8 digits always suffice.
    // For example, TerminalId {1, 0, 1, 0} gives "001-00000256".
    const std::uint32_t rest = (std::uint32_t{c_.TerminalId[1]} << 16) |
                               (std::uint32_t{c_.TerminalId[2]} << 8) | c_.TerminalId[3];
    return ZeroPadded(c_.TerminalId[0], 3) + "-" + ZeroPadded(rest, 8);
  }

  std::string InstrumentText() const {
    if (!c_.InstrumentPresent) return Unknown();
    return c_.IsCheckInstrument() ? Lang("чек", "чек") : Lang("кошелек", "гаманець");
  }

  void OperationLines() {
    // Every kind but the balance request may add the recovery mark line under its operation line.
    bool hasRecoveryLine = true;
    switch (kind_) {
      case ReceiptKind::OfflinePurchase:
        Pair(Lang("Платеж", "Платiж"), Lang("с карты", "з картки"));
        break;
      case ReceiptKind::OnlinePurchase:
        Pair(Lang("Платеж", "Платiж"), Lang("со счета", "з рахунку"));
        break;
      case ReceiptKind::AccountBalance:
        Pair(Lang("Вид операции", "Вид операцiї"), Lang("ост.счета", "зал.рахунку"));
        hasRecoveryLine = false;
        break;
      case ReceiptKind::Loading:
        Pair(Lang("Загрузка", "Завантаження"), Lang("со счета", "з рахунку"));
        break;
    }
    if (recovery_ && hasRecoveryLine) {
      Line("  (" + Lang("Восстановление", "Вiдновлення") + ")");
    }
  }

  void DataBlockLines() {
    if (!c_.CardRecordPresent) {
      Line(kUnknown);
      return;
    }
    const std::string image = RecordImage(c_);
    std::string block;
    switch (kind_) {
      case ReceiptKind::OfflinePurchase:
        // The 74 bytes start at image offset 110, so image offset 151 falls at block position 41.
        block = image.substr(110, 74);
        // The card's bytes at 151..158 are shown as the ones kept at 90..97.
        block.replace(151 - 110, 8, image, 90, 8);
        break;
      case ReceiptKind::OnlinePurchase:
        block = image.substr(184, 66);
        break;
      case ReceiptKind::Loading:
        block = image.substr(250, 65);
        break;
      case ReceiptKind::AccountBalance:
        return;
    }
    // Each byte becomes two hex digits, cut into lines of the width: 74 bytes give 148 digits,
    // which is four full lines of 32 and one of 20.
    const std::string hex = UpperHex(block);
    for (std::size_t i = 0; i < hex.size(); i += check_.width) Line(hex.substr(i, check_.width));
  }

  TCheck& check_;
  const TOperationCheck& c_;
  ReceiptKind kind_;
  bool recovery_;
};

// A recovery receipt is judged by the recovery attempt's own result code, not by the original one.
std::uint8_t TestedResultCode(const TOperationCheck& check, bool recovery) {
  return recovery ? check.RecoveryResultCode : check.ResultCode;
}

struct Notice {
  // Slots past codeCount are zero-initialised, so the search must stop at codeCount or they would
  // match code 0 for notices that do not list it.
  std::array<std::uint8_t, 10> codes;
  std::size_t codeCount;
  std::string_view ru;
  std::string_view uk;
};

// Line breaks inside a notice are CR LF.
const Notice kNotices[] = {
    {{0, 2, 26, 28, 50, 52},
     6,
     "Операция отменена до начала\r\nее выполнения картой.\r\nОстаток карты и/или "
     "состояние\r\nсчета изменены не были.\r\nВосстановление операции\r\nневозможно и не нужно.",
     "Операцiя вiдмiнена до початку\r\nїї виконання карткою.\r\nЗалишок картки та/або "
     "стан\r\nрахунку змiненi не були.\r\nВiдновлення операцiї неможливе\r\nта не потрiбне."},
    {{5, 6, 8, 12, 14, 16, 27, 32, 51, 55},
     10,
     "Операция была прервана\r\nдо ее завершения!\r\nНеобходимо СРОЧНО провести\r\nпроцедуру "
     "восстановления!",
     "Операція була перервана\r\nдо її закінчення!\r\nНеобхідно ТЕРМІНОВО провести\r\nпроцедуру "
     "відновлення!"},
    {{20},
     1,
     "Операция была прервана\r\nдо ее завершения!\r\nВремя восстановления\r\nоперации истекло!",
     "Операція була перервана\r\nдо її закінчення!\r\nЧас відновлення\r\nоперації закінчився!"},
    {{21},
     1,
     "Операция была прервана\r\nдо ее завершения!\r\nВ восстановлении\r\nназавершенного "
     "платежа отказано!",
     "Операція була перервана\r\nдо її закінчення!\r\nВ відновленні незакінченого\r\nплатежу "
     "відмовлено!"},
    {{22},
     1,
     "Операция была прервана\r\nдо ее завершения!\r\nВосстановление не требуется!",
     "Операція була перервана\r\nдо її закінчення!\r\nВідновлення не потребуеться!"},
    {{36, 47, 59},
     3,
     "Карта была блокирована\r\nпо требованию банка!",
     "Картка була блокована\r\nна вимогу банку!"},
    {{67},
     1,
     "Операция была прервана\r\nдо ее завершения!\r\nВ восстановлении\r\nназавершенной "
     "загрузки отказано!",
     "Операція була перервана\r\nдо її закінчення!\r\nВ відновленні незакінченого\r\n"
     "завантаження відмовлено!"},
};

}  // namespace

// The balance request falls out of the switch to an empty view.
std::string_view ReceiptKindName(ReceiptKind kind) {
  switch (kind) {
    case ReceiptKind::OfflinePurchase:
      return "OfflinePurchase";
    case ReceiptKind::OnlinePurchase:
      return "OnlinePurchase";
    case ReceiptKind::Loading:
      return "Loading";
    case ReceiptKind::AccountBalance:
      break;
  }
  return {};
}

bool ReceiptSucceeded(ReceiptKind kind, const TOperationCheck& check, bool recovery) {
  const std::uint8_t code = TestedResultCode(check, recovery);
  switch (kind) {
    case ReceiptKind::OfflinePurchase:
      // The offline purchase accepts one extra code only on recovery. Online purchase and loading
      // ignore the result code and test the status logged in the card record, failing when there
      // is no record.
      return code == 9 || (recovery && code == 17);
    case ReceiptKind::OnlinePurchase:
      return check.CardRecordPresent && check.AccountLogStatus() == 15;
    case ReceiptKind::AccountBalance:
      return code == 46;
    case ReceiptKind::Loading:
      return check.CardRecordPresent && check.LoadLogStatus() == 31;
  }
  return false;
}

std::string ClosingNotice(std::uint8_t resultCode) {
  // The top bit is dropped before the lookup, so 0x85 and 0x05 give the same notice; the first
  // notice listing the code wins.
  const std::uint8_t code = resultCode & 0x7F;
  for (const Notice& notice : kNotices) {
    const auto* end = notice.codes.begin() + notice.codeCount;
    if (std::find(notice.codes.begin(), end, code) != end) return Lang(notice.ru, notice.uk);
  }
  return {};
}

const std::string& BuildReceipt(TCheck& check, ReceiptKind kind, const OperationRecord& record,
                                bool recovery) {
  const std::string_view layout = LayoutOf(kind);
  // The record is copied in and the width set before the writer is made, because every letter
  // reads both through the TCheck.
  check.record = record;
  // A blank first layout character means 32; any other character is taken as the width by its code
  // value.
  check.width = layout.front() == ' ' ? 32 : static_cast<std::uint8_t>(layout.front());
  check.text.clear();
  ReceiptWriter writer(check, kind, recovery);
  for (char letter : layout.substr(1)) writer.Letter(letter);
  // The notice comes after the last layout line and gets its own closing CR LF, since notice texts
  // end without one.
  const std::string notice = ClosingNotice(TestedResultCode(record.Check, recovery));
  if (!notice.empty()) {
    check.text += notice;
    check.text += kCrLf;
  }
  // The returned reference stays valid only while check lives and until its text is rebuilt.
  return check.text;
}

// Returns a copy, because the local TCheck that holds the text ends with the call.
std::string BuildReceipt(ReceiptKind kind, const OperationRecord& record, bool recovery) {
  TCheck check;
  return BuildReceipt(check, kind, record, recovery);
}

std::string OrderHeaderText(std::string_view orderTitle, std::string_view orderDescription,
                            std::string_view vendorPart1) {
  std::string text;
  AppendPiece(text, orderTitle);
  AppendPiece(text, orderDescription);
  // The blank line between the order text and the merchant part appears only when the title or
  // description gave a line. For example, title "T" and part "V" give "T", "" and "V", each ended
  // by CR LF.
  if (!text.empty()) text += kCrLf;
  AppendPiece(text, vendorPart1);
  return text;
}

VendorTextParts SplitVendorText(std::string_view vendorText) {
  VendorTextParts parts;
  // Only the first zero byte splits, and later zeros stay in part 2. Without any zero byte the
  // whole text becomes the footer and part 1 stays empty.
  const std::size_t zero = vendorText.find('\0');
  if (zero == std::string_view::npos) {
    AppendPiece(parts.part2, vendorText);
  } else {
    AppendPiece(parts.part1, vendorText.substr(0, zero));
    AppendPiece(parts.part2, vendorText.substr(zero + 1));
  }
  return parts;
}

std::string ReceiptAmountText(const TCheck& check, ReceiptAmount which) {
  const TOperationCheck& c = check.record.Check;
  // The balance amount has its own presence flag and currency field, separate from those of the
  // operation amount.
  if (which == ReceiptAmount::Operation) {
    if (!c.AmountPresent) return std::string(kUnknown);
    return AmountTextBE(Bytes(c.Amount), FieldText(c.Currency), true);
  }
  if (!c.SecondAmountsPresent) return std::string(kUnknown);
  return AmountTextBE(Bytes(c.Balance), FieldText(c.SecondCurrency), true);
}

}  // namespace rudiv
