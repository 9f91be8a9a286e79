/*
 * Checks the display helpers that turn instrument records and typed keys into Russian or Ukrainian
 * texts and list state. Language comes from the LanguageTest fixture's UseRussian switch. The
 * fixture starts in Ukrainian: the status test expects Ukrainian text before any switch. Records
 * are built with MakeInstrument and found either by 1-based position or by the DisplayRow a table
 * wrote into them. The PIN and amount fields are driven only through their Digit, Back and Clear
 * calls and read back, and the list-move tests feed arrow keys to a bare table built by TableOf.
 */
#include "view/Display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixtures.h"

namespace rudiv {
namespace {

using viewtest::InstrumentSpec;
using viewtest::kDollar;
using viewtest::MakeInstrument;
using viewtest::U;

class DisplayTexts : public viewtest::LanguageTest {};

TEST_F(DisplayTexts, InstrumentNamesInBothLanguages) {
  struct Case {
    bool purse;
    bool account;
    bool instrumental;
    const char* ru;
    const char* uk;
  };
  const Case cases[] = {
      {true, false, false, "кошелек", "гаманець"},
      {true, true, false, "счет кошелька", "рахунок гаманця"},
      {true, false, true, "кошельком с карты", "гаманцем з картки"},
      {true, true, true, "кошельком со счета", "гаманцем з рахунку"},
      {false, false, false, "чек", "чек"},
      {false, true, false, "счет чека", "рахунок чеку"},
      {false, false, true, "чеком с карты", "чеком з картки"},
      {false, true, true, "чеком со счета", "чеком з рахунку"},
  };
  // Each record is named once per language; the second argument false keeps the first letter
  // lower-case, and the third picks the instrumental form.
  for (const Case& c : cases) {
    const TInstrument record = MakeInstrument({.purse = c.purse, .fromAccount = c.account});
    UseRussian(true);
    EXPECT_EQ(InstrumentName(record, false, c.instrumental), U(c.ru)) << c.ru;
    UseRussian(false);
    EXPECT_EQ(InstrumentName(record, false, c.instrumental), U(c.uk)) << c.uk;
  }
}

// The second argument true asks for the capital form. The first letter is Cyrillic and takes two
// bytes in UTF-8, so a single-byte case change would leave it as it was.
TEST_F(DisplayTexts, CapitalisedNameUpperCasesTheCyrillicFirstLetter) {
  const TInstrument purse = MakeInstrument({.purse = true});
  const TInstrument check = MakeInstrument({.purse = false, .fromAccount = true});
  UseRussian(true);
  EXPECT_EQ(InstrumentName(purse, true, false), U("Кошелек"));
  EXPECT_EQ(InstrumentName(check, true, true), U("Чеком со счета"));
  UseRussian(false);
  EXPECT_EQ(InstrumentName(purse, true, true), U("Гаманцем з картки"));
}

// Balances are in minor units, with a comma before the last two digits: 12345 shows as 123,45 and
// 5 as 0,05. An account instrument's balance is unknown whatever value it holds.
TEST_F(DisplayTexts, CurrencyAndBalance) {
  const TInstrument hryvnia = MakeInstrument({.balance = 12345});
  const TInstrument dollar = MakeInstrument({.currency = kDollar, .balance = 5});
  const TInstrument account = MakeInstrument({.fromAccount = true, .balance = 12345});

  UseRussian(true);
  EXPECT_EQ(CurrencyName(hryvnia), U("гривна"));
  EXPECT_EQ(BalanceText(account), U("неизвестен"));
  UseRussian(false);
  EXPECT_EQ(CurrencyName(hryvnia), U("гривня"));
  EXPECT_EQ(BalanceText(account), U("невідомий"));

  // Outside the hryvnia there is no currency word, and the expected name is the plain code string.
  EXPECT_EQ(CurrencyName(dollar), "084002");
  // No currency word, whatever the currency.
  EXPECT_EQ(BalanceText(hryvnia), "123,45");
  EXPECT_EQ(BalanceText(dollar), "0,05");
}

// InstrumentAt counts from 1 and copies the record, setting Chosen on the copy only.
TEST(InstrumentList, AtCopiesTheRecordAndMarksItChosen) {
  InstrumentRecords list = {MakeInstrument({.purse = true, .chosen = false}),
                            MakeInstrument({.purse = false, .chosen = false})};
  EXPECT_EQ(InstrumentCount(list), 2);

  TInstrument record = MakeInstrument({.balance = 77});
  // With two records, 0, 3 and -1 are all out of range, so each call fails and must not touch the
  // out record.
  for (int n : {0, 3, -1}) {
    EXPECT_FALSE(InstrumentAt(list, n, record)) << n;
    EXPECT_EQ(record.BalanceValue(), 77u) << "left untouched";
  }
  // Position 2 is list[1], the check, hence IsPurse 0.
  ASSERT_TRUE(InstrumentAt(list, 2, record));
  EXPECT_EQ(record.IsPurse, 0);
  EXPECT_EQ(record.Chosen, 1);
  EXPECT_EQ(list[1].Chosen, 0) << "the list itself is not changed";
}

// InstrumentByRow matches the DisplayRow a table wrote, not the list position: row 1 finds
// list[1], the record with balance 2.
TEST(InstrumentList, ByRowFindsTheShownRecordOrGivesAZeroRecord) {
  InstrumentRecords list = {MakeInstrument({.balance = 1, .chosen = false}),
                            MakeInstrument({.balance = 2, .chosen = false}),
                            MakeInstrument({.balance = 3, .chosen = false})};
  list[0].DisplayRow = 2;
  list[1].DisplayRow = 1;
  // list[2] was never shown: DisplayRow 0.

  TInstrument record{};
  ASSERT_TRUE(InstrumentByRow(list, 1, record));
  EXPECT_EQ(record.BalanceValue(), 2u);
  EXPECT_EQ(record.Chosen, 1);

  const TInstrument zero{};
  // Row 3 matches no record. Row 0 fails too, even though list[2] holds DisplayRow 0, so 0 means
  // "not shown". A failed lookup zeroes the whole record, which memcmp checks byte by byte against
  // a value-initialised one.
  for (int row : {3, 0}) {
    record = MakeInstrument({.balance = 9});
    EXPECT_FALSE(InstrumentByRow(list, row, record)) << row;
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0) << row;
  }
}

// The PIN holds at most eight digits, shown mirrors them with one '*' each, and back-space on an
// empty field does nothing.
TEST(PinFieldTest, DigitsBackAndLimit) {
  PinField field;
  PinFieldBack(field);
  EXPECT_EQ(PinFieldText(field), "");

  for (const char* d : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) PinFieldDigit(field, d);
  EXPECT_EQ(PinFieldText(field), "12345678") << "a ninth digit is ignored";
  EXPECT_EQ(field.shown, "********");

  PinFieldBack(field);
  EXPECT_EQ(PinFieldText(field), "1234567");
  EXPECT_EQ(field.shown, "*******");

  // Only single decimal digits reach the PIN.
  for (const char* bad : {"", "a", "12", "*"}) PinFieldDigit(field, bad);
  EXPECT_EQ(PinFieldText(field), "1234567");

  PinFieldClear(field);
  EXPECT_EQ(PinFieldText(field), "");
  EXPECT_EQ(field.shown, "");
}

// What the field's buffer still holds, its spare room included: the digits must not linger
// there once they are cleared or taken back.
std::string BufferOf(const ShortText& text) {
  // Reads capacity() bytes from data(), so the spare room past size() is part of the string
  // searched below.
  return std::string(text.data(), text.capacity());
}

// Each case types 1, 2, 3 and 9 and then takes digits away. The 9 must be gone from the whole
// buffer in every case, so back-space has to overwrite the byte it drops, not only shorten the
// text. When nothing is left, none of 1 to 3 may remain either.
TEST(PinFieldTest, DigitsTakenAwayAreOverwritten) {
  struct Case {
    const char* name;
    void (*takeAway)(PinField& field);
    const char* left;  // digits that may stay: those still in the field
  };
  const Case cases[] = {
      {"clear", [](PinField& field) { PinFieldClear(field); }, ""},
      {"back-space", [](PinField& field) { PinFieldBack(field); }, "123"},
      {"back-space to empty",
       [](PinField& field) {
         for (int i = 0; i < 4; ++i) PinFieldBack(field);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinField field;
    for (const char* d : {"1", "2", "3", "9"}) PinFieldDigit(field, d);
    c.takeAway(field);
    EXPECT_EQ(PinFieldText(field), c.left);
    const std::string buffer = BufferOf(field.digits);
    EXPECT_EQ(buffer.find('9'), std::string::npos);
    if (std::string_view(c.left).empty()) {
      EXPECT_EQ(buffer.find_first_of("123"), std::string::npos);
    }
  }
}

// The block is always eight bytes: two digits per byte, high nibble first, with every unused
// nibble F. For "90817" that gives 0x90, 0x81, then 7 with F below it as 0x7F, then five 0xFF. An
// empty field gives eight 0xFF.
TEST(PinFieldTest, BlockIsTheDigitsAsNibblesPaddedWithF) {
  struct Case {
    const char* digits;
    std::string block;
  };
  const Case cases[] = {
      {"", std::string(8, '\xFF')},
      {"1234", std::string("\x12\x34\xFF\xFF\xFF\xFF\xFF\xFF", 8)},
      {"90817", std::string("\x90\x81\x7F\xFF\xFF\xFF\xFF\xFF", 8)},
      {"12345678", std::string("\x12\x34\x56\x78\xFF\xFF\xFF\xFF", 8)},
  };
  for (const Case& c : cases) {
    PinField field;
    for (const char* p = c.digits; *p != '\0'; ++p) PinFieldDigit(field, std::string(1, *p));
    EXPECT_EQ(PinFieldBlock(field), c.block) << c.digits;
  }
}

// The amount is in minor units. Each digit multiplies the value by 10 and adds the digit, and
// back-space divides by 10, dropping the last digit: 123456 becomes 12345.
TEST(AmountFieldTest, TypingBackAndLimit) {
  const TInstrument hryvnia = MakeInstrument({});
  AmountField field;
  AmountFieldClear(field, hryvnia);
  EXPECT_EQ(AmountFieldValue(field), 0);
  EXPECT_EQ(field.shown, U("0,00 грн"));

  for (const char* d : {"1", "2", "3", "4", "5", "6"}) AmountFieldDigit(field, d, hryvnia);
  EXPECT_EQ(AmountFieldValue(field), 123456);
  EXPECT_EQ(field.shown, U("1234,56 грн"));

  // After six digits the value 123456 is already at least 100000, so the seventh digit is refused.
  AmountFieldDigit(field, "7", hryvnia);
  EXPECT_EQ(AmountFieldValue(field), 123456) << "no digit once the value reaches 100000";

  AmountFieldBack(field, hryvnia);
  EXPECT_EQ(AmountFieldValue(field), 12345);
  EXPECT_EQ(field.shown, U("123,45 грн"));
}

// Only a one-character digit is taken: "10" and "-1" are refused although they read as numbers. 9
// followed by 0 gives 90.
TEST(AmountFieldTest, OnlyDigitsZeroToNineAreTaken) {
  const TInstrument hryvnia = MakeInstrument({});
  AmountField field;
  AmountFieldClear(field, hryvnia);
  AmountFieldDigit(field, "9", hryvnia);
  for (const char* bad : {"", "a", "10", "-1", "$a"}) AmountFieldDigit(field, bad, hryvnia);
  EXPECT_EQ(AmountFieldValue(field), 9);
  AmountFieldDigit(field, "0", hryvnia);
  EXPECT_EQ(AmountFieldValue(field), 90);
}

TEST(AmountFieldTest, OtherCurrencyHasNoCurrencyWord) {
  const TInstrument dollar = MakeInstrument({.currency = kDollar});
  AmountField field;
  AmountFieldClear(field, dollar);
  EXPECT_EQ(field.shown, "0,00");
  AmountFieldDigit(field, "5", dollar);
  EXPECT_EQ(field.shown, "0,05");
  // The first back-space takes 5 to 0, and the second leaves zero as it is.
  AmountFieldBack(field, dollar);
  AmountFieldBack(field, dollar);
  EXPECT_EQ(AmountFieldValue(field), 0);
}

class StatusLineTest : public viewtest::LanguageTest {};

// The line is hidden whenever the Russian text is empty, even with a Ukrainian text and an amount.
// An amount of -1 leaves the right part empty, while 0 still shows 0,00.
TEST_F(StatusLineTest, HiddenWithoutRussianTextAndAmountOnlyWhenNotNegative) {
  StatusLine status;
  ViewSetStatus(status, "", U("Оплата"), 100);
  EXPECT_FALSE(ViewRefreshStatus(status).shown);

  ViewSetStatus(status, U("Оплата"), U("Сплата"), -1);
  StatusLineModel line = ViewRefreshStatus(status);
  EXPECT_TRUE(line.shown);
  EXPECT_EQ(line.left, U("Сплата"));
  EXPECT_EQ(line.right, "");

  ViewSetStatus(status, U("Оплата"), U("Сплата"), 1234);
  EXPECT_EQ(ViewRefreshStatus(status).right, U("Сума 12,34 грн"));
  // The language is read at refresh time, so switching to Russian and refreshing gives the Russian
  // texts without a new ViewSetStatus.
  UseRussian(true);
  line = ViewRefreshStatus(status);
  EXPECT_EQ(line.left, U("Оплата"));
  EXPECT_EQ(line.right, U("Сумма 12,34 грн"));

  ViewSetStatus(status, U("Оплата"), U("Сплата"), 0);
  EXPECT_EQ(ViewRefreshStatus(status).right, U("Сумма 0,00 грн"));
}

// CellPieces splits the text at CR, and a NUL opening the second piece marks that piece alert and
// is dropped from its text. In a tall table, column 0 makes its first piece bold and column 1
// right-aligns both pieces. A plain table gives one unmarked piece.
TEST(CellPiecesTest, MarkersOnlyInTallTables) {
  const std::string text = std::string("1. ") + '\r' + '\0' + "failed";

  const TableCell tall0 = CellPieces(text, true, 0);
  ASSERT_EQ(tall0.size(), 2u);
  EXPECT_EQ(tall0[0], (CellPiece{"1. ", false, true, false}));
  EXPECT_EQ(tall0[1], (CellPiece{"failed", true, false, false}));

  const TableCell tall1 = CellPieces(text, true, 1);
  ASSERT_EQ(tall1.size(), 2u);
  EXPECT_EQ(tall1[0], (CellPiece{"1. ", false, false, true}));
  EXPECT_EQ(tall1[1], (CellPiece{"failed", true, false, true}));

  const TableCell plain = CellPieces("one", false, 0);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0], (CellPiece{"one", false, false, false}));

  // A cell ending in CR has an empty second piece; a lone NUL is an empty alert.
  const TableCell ends = CellPieces(std::string("a\r") + '\0', true, 0);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1], (CellPiece{"", true, false, false}));
}

// Each width is the fraction of the total rounded to the nearest pixel: 0.35 × 487 = 170.45 gives
// 170 and 0.24 × 487 = 116.88 gives 117. The second value is taken off, so {1.0, 35} gives 487 −
// 35 = 452.
TEST(ColumnWidthsTest, FractionsRoundedLessPixels) {
  ScreenTable table;
  table.columns = {{0.35, 0}, {0.20, 0}, {0.21, 0}, {0.24, 0}};
  EXPECT_EQ(table.ColumnWidths(487), (std::vector<int>{170, 97, 102, 117}));
  table.columns = {{1.0, 35}};
  EXPECT_EQ(table.ColumnWidths(487), (std::vector<int>{452}));
}

// A table of `data` rows, with or without a header row.
ScreenModel TableOf(int data, bool header) {
  // Row 0 is the header when there is one, and the selection starts on the first data row.
  ScreenModel screen;
  screen.table.emplace();
  screen.table->hasHeader = header;
  screen.table->rows.resize(static_cast<std::size_t>(data + (header ? 1 : 0)));
  screen.table->selectedRow = header ? 1 : 0;
  return screen;
}

// Up on the first data row wraps to the last row, and down on the last wraps to the first data
// row, never to the header. A single data row stays where it is.
TEST(ListMoves, UpAndDownWrapOverTheDataRows) {
  struct Case {
    bool header;
    int data;
    int from;
    int key;
    int to;
  };
  const Case cases[] = {
      {true, 3, 1, kKeyUp, 3},    // first data row -> last row
      {true, 3, 3, kKeyDown, 1},  // last row -> first data row, below the header
      {true, 3, 2, kKeyUp, 1},    {true, 3, 2, kKeyDown, 3},  {false, 3, 0, kKeyUp, 2},
      {false, 3, 2, kKeyDown, 0}, {false, 1, 0, kKeyDown, 0}, {false, 1, 0, kKeyUp, 0},
  };
  for (const Case& c : cases) {
    ScreenModel screen = TableOf(c.data, c.header);
    screen.table->selectedRow = c.from;
    ViewScrollLine(screen, c.key);
    EXPECT_EQ(screen.table->selectedRow, c.to)
        << "header " << c.header << " from " << c.from << " key " << c.key;
  }
}

// With no data rows, neither scrolling nor ViewListKey moves anything, and the key is passed on
// unchanged.
TEST(ListMoves, HeaderOnlyTableDoesNotMove) {
  ScreenModel screen = TableOf(0, true);
  ViewScrollLine(screen, kKeyUp);
  ViewScrollLine(screen, kKeyDown);
  int key = kKeyUp;
  ViewListKey(screen, key);
  EXPECT_EQ(key, kKeyUp);
  EXPECT_EQ(ViewListRows(screen), 0);
}

// ViewListKey moves the selection and consumes the key (sets it to 0) only at the ends. Up or left
// on the first data row wraps to the last row, and down or right on the last row wraps to the
// first data row. Elsewhere both the row and the key stay as they were, including down from row 1
// and Enter (13).
TEST(ListMoves, ArrowKeysWrapAndAreConsumedOnlyAtTheEnds) {
  struct Case {
    int from;
    int key;
    int to;
    int keyAfter;
  };
  const Case cases[] = {
      {1, kKeyUp, 3, 0},          {1, kKeyLeft, 3, 0},    {3, kKeyDown, 1, 0},
      {3, kKeyRight, 1, 0},       {2, kKeyUp, 2, kKeyUp}, {2, kKeyDown, 2, kKeyDown},
      {1, kKeyDown, 1, kKeyDown}, {3, 13, 3, 13},
  };
  for (const Case& c : cases) {
    ScreenModel screen = TableOf(3, true);
    screen.table->selectedRow = c.from;
    int key = c.key;
    ViewListKey(screen, key);
    EXPECT_EQ(screen.table->selectedRow, c.to) << c.from << " " << c.key;
    EXPECT_EQ(key, c.keyAfter) << c.from << " " << c.key;
  }
}

// ViewSelectedItem counts data rows from 1: row 1 under a header and row 0 without one are both
// item 1. Up from item 1 wraps to item 2. A screen with no table counts 0 rows and item 0.
TEST(ListMoves, SelectedItemAndRowsCountWithoutTheHeader) {
  ScreenModel withHeader = TableOf(2, true);
  EXPECT_EQ(ViewListRows(withHeader), 2);
  EXPECT_EQ(ViewSelectedItem(withHeader), 1);
  ViewScrollLine(withHeader, kKeyDown);
  EXPECT_EQ(ViewSelectedItem(withHeader), 2);

  ScreenModel plain = TableOf(2, false);
  EXPECT_EQ(ViewListRows(plain), 2);
  EXPECT_EQ(ViewSelectedItem(plain), 1);
  ViewScrollLine(plain, kKeyUp);
  EXPECT_EQ(ViewSelectedItem(plain), 2);

  const ScreenModel none;
  EXPECT_EQ(ViewListRows(none), 0);
  EXPECT_EQ(ViewSelectedItem(none), 0);
  EXPECT_FALSE(ViewHasList(none));
  EXPECT_FALSE(ViewTextScrollable(none));
}

// topLine moves one line per key between 0 and the line count less the visible lines. With two
// lines over, five downs stop at 2, and up at 0 stays at 0.
TEST(ListMoves, TextBoxScrollsOneLineWithinItsLines) {
  ScreenModel screen;
  screen.textBox.emplace();
  screen.textBox->lines.assign(kTextBoxVisibleLines + 2, "x");
  screen.textBox->scrollBar = true;
  EXPECT_TRUE(ViewHasList(screen));
  EXPECT_TRUE(ViewTextScrollable(screen));

  ViewScrollLine(screen, kKeyUp);
  EXPECT_EQ(screen.textBox->topLine, 0);
  for (int i = 0; i < 5; ++i) ViewScrollLine(screen, kKeyDown);
  EXPECT_EQ(screen.textBox->topLine, 2) << "stops with the last line at the bottom";
  ViewScrollLine(screen, kKeyUp);
  EXPECT_EQ(screen.textBox->topLine, 1);
}

}  // namespace
}  // namespace rudiv
