/*
 * These tests check how a receipt's text is built from a binary record. BuildReceipt lays out
 * 32-column cp1251 lines from bytes at fixed offsets, in Russian or Ukrainian depending on the
 * global UiRussian. The fixtures' RecordBuilder sets those offsets, and Utf8Lines turns the cp1251
 * text with CRLF endings into UTF-8 lines for comparison. ReceiptSucceeded decides success per
 * receipt kind, and ClosingNotice picks the warning that ends a receipt from a result code. The
 * order-text helpers join and split the vendor's header and footer texts. The fixture sets
 * UiRussian back to true on both sides of each test because the flag is process-wide.
 */
#include "receipts/ReceiptContent.h"

#include <gtest/gtest.h>

#include "ReceiptFixtures.h"
#include "common/Cp1251.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {
namespace {

using testing::FullCardPayment;
using testing::RecordBuilder;
using testing::Utf8Lines;
using Lines = std::vector<std::string>;

const std::string kDashes(32, '-');

class ReceiptContentTest : public ::testing::Test {
 protected:
  // Resetting in TearDown as well keeps a test that switches to Ukrainian from changing the
  // language of later tests, including the plain TESTs.
  void SetUp() override { UiRussian = true; }
  void TearDown() override { UiRussian = true; }
};

TEST_F(ReceiptContentTest, CardPaymentWithAllFieldsInRussian) {
  const std::string text =
      BuildReceipt(ReceiptKind::OfflinePurchase, FullCardPayment().Build(), false);
  // Each two-column line is padded to 32 characters, with the label on the left and the value on
  // the right.
  EXPECT_EQ(Utf8Lines(text), (Lines{
                                 "Магазин \"Ромашка\"",
                                 "Киев",
                                 kDashes,
                                 "Чек-квитанция                 13",
                                 "Терминал            007-00012345",
                                 "Карта        5900010000000000012",
                                 "15.03.2008 14:05",
                                 "Платеж                   с карты",
                                 "Инструмент               кошелек",
                                 "Сумма операции        123,45 грн",
                                 "Транс.          0123456789ABCDEF",
                                 "Операция                 успешна",
                                 kDashes,
                                 "Номер сбора                   42",
                                 // offsets 110..183, with 151..158 shown as the bytes at 90..97
                                 "6E6F707172737475767778797A7B7C7D",
                                 "7E7F808182838485868788898A8B8C8D",
                                 "8E8F90919293949596A0A1A2A3A4A5A6",
                                 "A79FA0A1A2A3A4A5A6A7A8A9AAABACAD",
                                 "AEAFB0B1B2B3B4B5B6B7",
                                 kDashes,
                                 "Спасибо за покупку!",
                             }));
  // Even the last line ends with CRLF.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ReceiptContentTest, CardPaymentWithAllFieldsInUkrainian) {
  UiRussian = false;
  const Lines lines =
      Utf8Lines(BuildReceipt(ReceiptKind::OfflinePurchase, FullCardPayment().Build(), false));
  // The Ukrainian receipt keeps the Russian layout line for line, so only the translated labels
  // and values between the header and the hex block are compared.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(Lines(lines.begin() + 3, lines.begin() + 14), (Lines{
                                                              "Чек-квитанцiя                 13",
                                                              "Термiнал            007-00012345",
                                                              "Картка       5900010000000000012",
                                                              "15.03.2008 14:05",
                                                              "Платiж                  з картки",
                                                              "Iнструмент              гаманець",
                                                              "Сума операції         123,45 грн",
                                                              "Транс.          0123456789ABCDEF",
                                                              "Операцiя                 успiшна",
                                                              kDashes,
                                                              "Номер збору                   42",
                                                          }));
}

TEST_F(ReceiptContentTest, BalanceRequestHasNoNumberLines) {
  RecordBuilder b = FullCardPayment();
  // Result code 46 at offset 10 marks a balance request as successful. 0x80 at offset 40 changes
  // the instrument to "чек". The header is replaced and the footer emptied, so the receipt number,
  // collection number and hex block lines disappear.
  b.Set(10, {46}).Set(40, {0x80}).Header("Банк\r\n").Footer("");
  EXPECT_EQ(Utf8Lines(BuildReceipt(ReceiptKind::AccountBalance, b.Build(), false)),
            (Lines{
                "Банк",
                kDashes,
                "Терминал            007-00012345",
                "Карта        5900010000000000012",
                "15.03.2008 14:05",
                "Вид операции           ост.счета",
                "Инструмент                   чек",
                "Сумма операции        123,45 грн",
                "Транс.          0123456789ABCDEF",
                "Операция                 успешна",
                kDashes,
            }));
}

TEST_F(ReceiptContentTest, RecoveryReceiptShowsRecoveryLineAndTestsRecoveryCode) {
  RecordBuilder b = FullCardPayment();
  // Code 5 at offset 10 would mean an interrupted operation. In recovery the result is read from
  // offset 11 instead, where 17 means success.
  b.Set(10, {5}).Set(11, {17});
  Lines lines = Utf8Lines(BuildReceipt(ReceiptKind::OfflinePurchase, b.Build(), true));
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[7], "Платеж                   с карты");
  EXPECT_EQ(lines[8], "  (Восстановление)");
  EXPECT_EQ(lines[12], "Операция                 успешна");
  EXPECT_EQ(lines.back(), "Спасибо за покупку!");  // code 17 has no notice; offset 10 not read

  UiRussian = false;
  // Code 14 at offset 11 gives a failed loading together with its recovery notice.
  b.Set(11, {14});
  lines = Utf8Lines(BuildReceipt(ReceiptKind::Loading, b.Build(), true));
  EXPECT_EQ(lines[7], "Завантаження           з рахунку");
  EXPECT_EQ(lines[8], "  (Вiдновлення)");
  EXPECT_EQ(lines[12], "Операцiя            не вiдбулась");
  EXPECT_EQ(lines.back(), "процедуру відновлення!");

  // The balance request has no recovery line.
  lines = Utf8Lines(BuildReceipt(ReceiptKind::AccountBalance, b.Build(), true));
  EXPECT_EQ(lines[6], "Вид операцiї         зал.рахунку");
  EXPECT_EQ(lines[7], "Iнструмент              гаманець");
}

TEST_F(ReceiptContentTest, InterruptedOperationEndsWithNotice) {
  RecordBuilder b = FullCardPayment();
  b.Set(10, {133});  // 0x85: tested as 5
  const Lines lines = Utf8Lines(BuildReceipt(ReceiptKind::OfflinePurchase, b.Build(), false));
  // The check is on the last five lines, while lines[11] needs at least 12 lines. The fixture's
  // full layout has more than that.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[11], "Операция           не состоялась");
  EXPECT_EQ(Lines(lines.end() - 5, lines.end()), (Lines{
                                                     "Спасибо за покупку!",
                                                     "Операция была прервана",
                                                     "до ее завершения!",
                                                     "Необходимо СРОЧНО провести",
                                                     "процедуру восстановления!",
                                                 }));
}

TEST_F(ReceiptContentTest, AbsentFieldsPrintQuestionMarks) {
  RecordBuilder b;
  b.Set(10, {9});
  EXPECT_EQ(Utf8Lines(BuildReceipt(ReceiptKind::OfflinePurchase, b.Build(), false)),
            (Lines{
                kDashes,
                "Чек-квитанция                ???",
                "Терминал                     ???",
                "Карта                        ???",
                "Платеж                   с карты",  // no date line at all
                "Инструмент                   ???",
                "Сумма операции               ???",
                "Транс.                       ???",
                "Операция                 успешна",
                kDashes,
                "Номер сбора                  ???",
                "???",
                kDashes,
            }));
}

TEST_F(ReceiptContentTest, ZeroHryvniaAmount) {
  RecordBuilder b = FullCardPayment();
  // Four zero bytes at offset 43 print as "0,00", keeping both decimal places and the currency.
  b.Set(43, {0, 0, 0, 0});
  const Lines lines = Utf8Lines(BuildReceipt(ReceiptKind::OfflinePurchase, b.Build(), false));
  EXPECT_EQ(lines[9], "Сумма операции          0,00 грн");
}

TEST_F(ReceiptContentTest, AccountAndLoadingBlocksComeFromTheirOffsets) {
  // Offsets 184 to 314 hold their own offset value, wrapped by the char cast. For example, offset
  // 300 holds 300 − 256 = 44, which is 0x2C.
  RecordBuilder b = FullCardPayment();
  for (std::size_t i = 184; i < 315; ++i) b.Image()[i] = static_cast<char>(i);
  struct Case {
    ReceiptKind kind;
    std::size_t from;
    std::size_t size;
  };
  // The online purchase shows 66 bytes from offset 184, and the loading shows 65 bytes from offset
  // 250. Each is printed as upper-case hex lines of at most 32 characters, that is 16 bytes per
  // line.
  for (const Case& c :
       {Case{ReceiptKind::OnlinePurchase, 184, 66}, Case{ReceiptKind::Loading, 250, 65}}) {
    const Lines lines = Utf8Lines(BuildReceipt(c.kind, b.Build(), false));
    std::string block;
    // The block starts at index 14, after the "Номер сбора" line, and runs up to the next
    // separator.
    for (std::size_t i = 14; i < lines.size() && lines[i] != kDashes; ++i) {
      EXPECT_LE(lines[i].size(), 32u);
      block += lines[i];
    }
    EXPECT_EQ(block, UpperText(HexText(b.Image().substr(c.from, c.size))));
  }
}

TEST_F(ReceiptContentTest, RebuildingForgetsThePreviousReceipt) {
  // The same TCheck is used for two builds, so any text left from the first would show up in the
  // second.
  TCheck check;
  BuildReceipt(check, ReceiptKind::OfflinePurchase, FullCardPayment().Build(), false);
  RecordBuilder empty;
  // This record has only the balance result code and a footer, so the output is just the separator
  // lines and that footer.
  empty.Set(10, {46}).Footer("Только это");
  const std::string& text = BuildReceipt(check, ReceiptKind::AccountBalance, empty.Build(), false);
  EXPECT_EQ(text.find(Utf8ToCp1251("Ромашка")), std::string::npos);
  EXPECT_EQ(Utf8Lines(text).back(), "Только это");
  EXPECT_EQ(check.width, 32);
}

TEST_F(ReceiptContentTest, HeaderIsWrappedToReceiptWidth) {
  RecordBuilder b;
  // "Интернет-магазин бытовой техники" is exactly 32 characters, so " и" would not fit and "и
  // электроники" starts a new line. The double CRLF stays as a blank line.
  b.Header("Интернет-магазин бытовой техники и электроники\r\n\r\nг. Киев");
  const Lines lines = Utf8Lines(BuildReceipt(ReceiptKind::AccountBalance, b.Build(), false));
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5), (Lines{
                                                         "Интернет-магазин бытовой техники",
                                                         "и электроники",
                                                         "",
                                                         "г. Киев",
                                                         kDashes,
                                                     }));
}

// A record reduced to the five bytes that success depends on: offsets 8, 10, 11, 235 and 273.
struct SuccessCase {
  ReceiptKind kind;
  bool recovery;
  std::uint8_t code10;
  std::uint8_t code11;
  std::uint8_t cardRecord;
  std::uint8_t byte235;
  std::uint8_t byte273;
  bool succeeded;
};

// Lets gtest name a failing parameter by kind, recovery flag and codes instead of dumping raw
// bytes.
void PrintTo(const SuccessCase& c, std::ostream* os) {
  *os << ReceiptKindName(c.kind) << (c.recovery ? " recovery" : "") << " codes " << int{c.code10}
      << "/" << int{c.code11};
}

class ReceiptSuccessTest : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(ReceiptSuccessTest, KindDecidesWhatSuccessMeans) {
  const SuccessCase& c = GetParam();
  RecordBuilder b;
  b.Set(8, {c.cardRecord}).Set(10, {c.code10}).Set(11, {c.code11});
  b.Set(235, {c.byte235}).Set(273, {c.byte273});
  EXPECT_EQ(ReceiptSucceeded(c.kind, b.Build().Check, c.recovery), c.succeeded);
}

// Short aliases keep each row of the table on one line.
constexpr auto kCard = ReceiptKind::OfflinePurchase;
constexpr auto kAccount = ReceiptKind::OnlinePurchase;
constexpr auto kBalance = ReceiptKind::AccountBalance;
constexpr auto kLoading = ReceiptKind::Loading;

// Card payment: success needs 9 at offset 10, or in recovery 17 at offset 11. Account payment:
// success needs record byte 1 and 15 at offset 235, and 14 fails in recovery. Balance: 46 counts
// only without recovery. Loading: success needs record byte 1 and 31 at offset 273, and 30 fails.
INSTANTIATE_TEST_SUITE_P(Kinds, ReceiptSuccessTest,
                         ::testing::Values(SuccessCase{kCard, false, 9, 0, 0, 0, 0, true},
                                           SuccessCase{kCard, false, 17, 0, 0, 0, 0, false},
                                           SuccessCase{kCard, false, 0, 9, 0, 0, 0, false},
                                           SuccessCase{kCard, true, 9, 17, 0, 0, 0, true},
                                           SuccessCase{kCard, true, 9, 16, 0, 0, 0, false},
                                           SuccessCase{kAccount, false, 0, 0, 1, 15, 0, true},
                                           SuccessCase{kAccount, false, 34, 0, 0, 15, 0,
                                                       false},  // no card record
                                           SuccessCase{kAccount, true, 0, 0, 1, 14, 0, false},
                                           SuccessCase{kBalance, false, 46, 0, 0, 0, 0, true},
                                           SuccessCase{kBalance, true, 46, 0, 0, 0, 0, false},
                                           SuccessCase{kLoading, false, 0, 0, 1, 0, 31, true},
                                           SuccessCase{kLoading, false, 0, 0, 0, 0, 31, false},
                                           SuccessCase{kLoading, false, 0, 0, 1, 15, 30, false}));

TEST_F(ReceiptContentTest, ClosingNoticeByResultCode) {
  struct Case {
    std::uint8_t code;
    const char* firstLine;  // empty: no notice
  };
  // The codes fall into three notices: cancelled before start (0, 52, 0x80|26), interrupted (5,
  // 55, 20) and card blocked (36, 59). Codes 9, 17, 46, 1 and 0xFF get no notice.
  for (const Case& c :
       {Case{0, "Операция отменена до начала"}, Case{52, "Операция отменена до начала"},
        Case{0x80 | 26, "Операция отменена до начала"}, Case{5, "Операция была прервана"},
        Case{55, "Операция была прервана"}, Case{20, "Операция была прервана"},
        Case{36, "Карта была блокирована"}, Case{59, "Карта была блокирована"}, Case{9, ""},
        Case{17, ""}, Case{46, ""}, Case{1, ""}, Case{0xFF, ""}}) {
    SCOPED_TRACE(int{c.code});
    const Lines lines = Utf8Lines(ClosingNotice(c.code));
    EXPECT_EQ(lines.empty() ? std::string() : lines.front(), c.firstLine);
  }
  // Codes within one group can still differ in their last lines, as 22 and 67 show.
  EXPECT_EQ(Utf8Lines(ClosingNotice(22)).back(), "Восстановление не требуется!");
  EXPECT_EQ(Utf8Lines(ClosingNotice(67)).back(), "назавершенной загрузки отказано!");
  // The Ukrainian notice for code 21 is checked in full, all four lines.
  UiRussian = false;
  EXPECT_EQ(Utf8Lines(ClosingNotice(21)),
            (Lines{"Операція була перервана", "до її закінчення!", "В відновленні незакінченого",
                   "платежу відмовлено!"}));
}

TEST(OrderTextTest, OrderHeaderText) {
  struct Case {
    const char* title;
    const char* description;
    const char* part1;
    const char* expected;
  };
  // Title and description each get a CRLF unless they already end with a line break, as "Книги\n"
  // does. A blank line comes next, then part1. If title and description are both empty, only part1
  // remains, with no blank line. For example, "Заказ 1" with no description gives "Заказ
  // 1\r\n\r\n".
  for (const Case& c :
       {Case{"Заказ 17", "Книги", "Магазин\r\n", "Заказ 17\r\nКниги\r\n\r\nМагазин\r\n"},
        Case{"Заказ 17\r\n", "Книги\n", "", "Заказ 17\r\nКниги\n\r\n"},
        Case{"", "", "Магазин\r\n", "Магазин\r\n"}, Case{"Заказ 1", "", "", "Заказ 1\r\n\r\n"}}) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(
        OrderHeaderText(Utf8ToCp1251(c.title), Utf8ToCp1251(c.description), Utf8ToCp1251(c.part1)),
        Utf8ToCp1251(c.expected));
  }
}

TEST(OrderTextTest, SplitVendorText) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string part1;
    std::string part2;
  };
  // The s suffix keeps the embedded zero bytes; a plain literal would end the string at the first
  // zero. The text splits at its first zero into header and footer. A text with no zero is all
  // footer. Each non-empty part gets a CRLF unless it already ends with a line break.
  for (const Case& c :
       {Case{"Head\0Foot"s, "Head\r\n", "Foot\r\n"}, Case{"Only footer", "", "Only footer\r\n"},
        Case{"Head\r\n\0"s, "Head\r\n", ""}, Case{"\0Foot\n"s, "", "Foot\n"},
        Case{"A\0B\0C"s, "A\r\n", "B\0C\r\n"s},  // only the first zero splits
        Case{"", "", ""}}) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const VendorTextParts parts = SplitVendorText(c.text);
    EXPECT_EQ(parts.part1, c.part1);
    EXPECT_EQ(parts.part2, c.part2);
  }
}

TEST_F(ReceiptContentTest, AmountTextOfEitherAmount) {
  RecordBuilder b = FullCardPayment();
  TCheck check;
  check.record = b.Build();
  EXPECT_EQ(Cp1251ToUtf8(ReceiptAmountText(check, ReceiptAmount::Operation)), "123,45 грн");
  EXPECT_EQ(ReceiptAmountText(check, ReceiptAmount::Balance), "???");
  // The four bytes at offset 52, read big-endian, give 0x0001E240 = 123456 hundredths, which
  // prints as "1234,56".
  b.Set(51, {1}).Set(52, {0, 0x01, 0xE2, 0x40}).Set(60, {3, 0x08, 0x40, 0x02});
  check.record = b.Build();
  EXPECT_EQ(ReceiptAmountText(check, ReceiptAmount::Balance), "1234,56");  // not hryvnia: no word
}

}  // namespace
}  // namespace rudiv
