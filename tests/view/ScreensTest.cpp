/*
 * Checks the screen builders that turn card, instrument and journal records into ScreenModel
 * values: kind, title, table rows and column fractions, text box, prompt and entry fields, in
 * Russian and Ukrainian. Inputs are plain records made by MakeInstrument, the Entry helper or a
 * zeroed TCardInfo. Results are read back through CellText and TextsOf, which give a cell's pieces
 * joined by CR with '!' before a red piece. Some builders also write back: the instrument table
 * stores each record's DisplayRow, which InstrumentByRow later uses to turn the selected item into
 * a record, and the PIN and amount screens reset the field they are given.
 */
#include "view/Screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewFixtures.h"
#include "card/Client.h"

namespace rudiv {
namespace {

using viewtest::CellText;
using viewtest::InstrumentSpec;
using viewtest::kDollar;
using viewtest::MakeInstrument;
using viewtest::TableTexts;
using viewtest::TextsOf;
using viewtest::U;

class ScreensTest : public viewtest::LanguageTest {};

// ---- messages ---------------------------------------------------------------------------------

TEST_F(ScreensTest, MessageAndNote) {
  // A plain message has no note and no list to scroll.
  const ScreenModel message = ViewShowMessage(U("Вставте картку..."));
  EXPECT_EQ(message.kind, ScreenKind::Message);
  EXPECT_EQ(message.message, U("Вставте картку..."));
  EXPECT_EQ(message.note, "");
  EXPECT_FALSE(ViewHasList(message));

  // The note goes in its own field, and the title stays empty.
  const ScreenModel noted = ViewShowMessageWithNote("caption", "advice");
  EXPECT_EQ(noted.kind, ScreenKind::MessageWithNote);
  EXPECT_EQ(noted.message, "caption");
  EXPECT_EQ(noted.note, "advice");
  EXPECT_EQ(noted.title, "");
}

// ---- instrument table -------------------------------------------------------------------------

TEST_F(ScreensTest, InstrumentTablePutsPursesFirstAndWritesDisplayRows) {
  InstrumentRecords list = {
      MakeInstrument({.purse = false, .balance = 500, .chosen = false}),
      MakeInstrument({.purse = true, .balance = 12345, .chosen = false}),
      MakeInstrument({.purse = false, .currency = kDollar, .balance = 7, .chosen = false}),
  };
  UseRussian(true);
  // The list is passed non-const because the call writes each record's DisplayRow into it.
  const ScreenModel screen = ViewShowInstrumentTable(list, false);

  EXPECT_EQ(screen.kind, ScreenKind::InstrumentTable);
  EXPECT_EQ(screen.title, U("Выбор инструмента"));
  ASSERT_TRUE(screen.table);
  EXPECT_TRUE(screen.table->hasHeader);
  EXPECT_EQ(screen.table->rowHeight, 24);
  ASSERT_EQ(screen.table->rows.size(), 4u);
  EXPECT_EQ(CellText(screen, 0, 0), U("Инструмент"));
  EXPECT_EQ(CellText(screen, 0, 1), U("Валюта"));
  EXPECT_EQ(CellText(screen, 0, 2), U("Остаток"));
  EXPECT_EQ(CellText(screen, 0, 3), U("Срок действия"));

  EXPECT_EQ(CellText(screen, 1, 0), U("Кошелек"));
  EXPECT_EQ(CellText(screen, 1, 1), U("гривна"));
  EXPECT_EQ(CellText(screen, 1, 2), "123,45");
  EXPECT_EQ(CellText(screen, 1, 3), "31.12.2005");
  EXPECT_EQ(CellText(screen, 2, 0), U("Чек"));
  EXPECT_EQ(CellText(screen, 2, 2), "5,00");
  EXPECT_EQ(CellText(screen, 3, 1), "084002");

  EXPECT_EQ(list[0].DisplayRow, 2);
  EXPECT_EQ(list[1].DisplayRow, 1);
  EXPECT_EQ(list[2].DisplayRow, 3);

  // The selection starts on the first data row, and it finds the purse.
  EXPECT_EQ(ViewSelectedItem(screen), 1);
  TInstrument chosen{};
  // Item 1 is the purse's DisplayRow, so the lookup yields the purse as a chosen copy.
  ASSERT_TRUE(InstrumentByRow(list, ViewSelectedItem(screen), chosen));
  EXPECT_EQ(chosen.IsPurse, 1);
  EXPECT_EQ(chosen.Chosen, 1);
}

// The second argument picks the instrumental name form and, with it, a wider first column. No
// language is set, so the fixture's Ukrainian applies, and an account instrument's balance reads
// as unknown.
TEST_F(ScreensTest, InstrumentTableColumnsFollowTheNameForm) {
  InstrumentRecords list = {MakeInstrument({.purse = true, .fromAccount = true})};
  const ScreenModel plain = ViewShowInstrumentTable(list, false);
  const ScreenModel instrumental = ViewShowInstrumentTable(list, true);

  auto fractions = [](const ScreenModel& screen) {
    std::vector<double> out;
    for (const TableColumn& column : screen.table->columns) out.push_back(column.fraction);
    return out;
  };
  EXPECT_EQ(fractions(plain), (std::vector<double>{0.30, 0.22, 0.22, 0.26}));
  EXPECT_EQ(fractions(instrumental), (std::vector<double>{0.35, 0.20, 0.21, 0.24}));

  EXPECT_EQ(CellText(plain, 1, 0), U("Рахунок гаманця"));
  EXPECT_EQ(CellText(plain, 1, 2), U("невідомий"));
  EXPECT_EQ(CellText(instrumental, 1, 0), U("Гаманцем з рахунку"));
  EXPECT_EQ(CellText(instrumental, 0, 3), U("Термін дії"));
}

// ---- operation menu ---------------------------------------------------------------------------

TEST_F(ScreensTest, MenuTitleNamesTheCurrencyOnlyWhenTheCardHasAnother) {
  const TInstrument hryvniaPurse = MakeInstrument({.purse = true});
  const TInstrument hryvniaCheck = MakeInstrument({.purse = false});
  const TInstrument dollarCheck = MakeInstrument({.purse = false, .currency = kDollar});
  const InstrumentRecords hryvniaOnly = {hryvniaPurse, hryvniaCheck};
  const InstrumentRecords mixed = {hryvniaPurse, dollarCheck};
  TInstrument none{};

  struct Case {
    const InstrumentRecords* list;
    const TInstrument* current;
    bool russian;
    const char* title;
  };
  const Case cases[] = {
      {&hryvniaOnly, &hryvniaPurse, true, "Выбор операции с кошельком"},
      {&hryvniaOnly, &hryvniaCheck, false, "Вибір операції з чеком"},
      {&mixed, &hryvniaPurse, true, "Выбор операции с кошельком (гривна)"},
      {&mixed, &hryvniaPurse, false, "Вибір операції з гаманцем (гривня)"},
      {&mixed, &dollarCheck, true, "Выбор операции с чеком (084002)"},
      {&mixed, &none, true, "Выбор операции с картой"},
      {&mixed, &none, false, "Вибір операції з карткою"},
  };
  for (const Case& c : cases) {
    UseRussian(c.russian);
    const ScreenModel screen = ViewShowOperationMenu(*c.list, "a,", *c.current);
    EXPECT_EQ(screen.title, U(c.title)) << c.title;
  }
}

TEST_F(ScreensTest, MenuRowsAreTheCommaSeparatedItems) {
  const TInstrument purse = MakeInstrument({});
  const InstrumentRecords list = {purse};
  const std::string items = U("Просмотр общей информации о карте,Выбор инструмента");
  struct Case {
    std::string items;
    std::vector<std::string> rows;
  };
  // Items are split at commas and one trailing comma is dropped. "a," gives one row "a", "" gives
  // none, "," gives one empty row, and an empty item between two commas is kept.
  const Case cases[] = {
      {items + ",", {U("Просмотр общей информации о карте"), U("Выбор инструмента")}},
      {items, {U("Просмотр общей информации о карте"), U("Выбор инструмента")}},
      {"", {}},
      {",", {""}},
      {"a,,b", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    const ScreenModel screen = ViewShowOperationMenu(list, c.items, purse);
    ASSERT_TRUE(screen.table);
    std::vector<std::string> rows;
    for (std::size_t r = 0; r < screen.table->rows.size(); ++r)
      rows.push_back(CellText(screen, r, 0));
    EXPECT_EQ(rows, c.rows) << c.items;
  }

  // The menu is one full-width column with 35 pixels taken off: 487 gives 452. With no header,
  // item 1 is row 0, and focus starts on the list.
  const ScreenModel screen = ViewShowOperationMenu(list, items, purse);
  EXPECT_FALSE(screen.table->hasHeader);
  EXPECT_EQ(screen.table->rowHeight, 24);
  EXPECT_EQ(screen.table->ColumnWidths(487), (std::vector<int>{452}));
  EXPECT_EQ(ViewSelectedItem(screen), 1);
  EXPECT_TRUE(screen.focusList);
}

// ---- payment confirmation ---------------------------------------------------------------------

// n words of 59 letters: each takes a line of its own at the 60-column wrap.
std::string WordsOnLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    // A word of 59 letters plus its separating space fills the 60 columns, so wrapping puts each
    // word on a line of its own.
    if (i > 0) text += ' ';
    text += std::string(59, static_cast<char>('a' + i % 26));
  }
  return text;
}

// The scroll bar appears once the text has more than 13 lines. CR LF, LF and CR each end a line,
// empty lines inside the text are kept, trailing empty lines are dropped, and an empty text has no
// lines.
TEST_F(ScreensTest, ConfirmationGetsAScrollBarFromFourteenLines) {
  struct Case {
    std::string text;
    std::size_t lines;
    bool scrollBar;
  };
  const Case cases[] = {
      {WordsOnLines(13), 13, false},
      {WordsOnLines(14), 14, true},
      // Empty lines at the end do not count.
      {WordsOnLines(13) + "\r\n\r\n\r\n", 13, false},
      // Breaks already in the text stay; empty lines inside it count.
      {"one\r\n\r\ntwo\nthree\rfour", 5, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    const ScreenModel screen = ViewShowPaymentConfirmation(100, c.text);
    ASSERT_TRUE(screen.textBox);
    EXPECT_EQ(screen.textBox->lines.size(), c.lines) << c.text;
    EXPECT_EQ(screen.textBox->scrollBar, c.scrollBar) << c.text;
    EXPECT_EQ(ViewTextScrollable(screen), c.scrollBar) << c.text;
    EXPECT_EQ(screen.textBox->topLine, 0);
  }

  const ScreenModel split = ViewShowPaymentConfirmation(100, "one\r\n\r\ntwo\nthree\rfour");
  EXPECT_EQ(split.textBox->lines, (std::vector<std::string>{"one", "", "two", "three", "four"}));
}

// The amount 123456 appears in the title as 1234,56. With 14 lines the top stops at 1, and focus
// starts on the text box.
TEST_F(ScreensTest, ConfirmationTitleAndScrolling) {
  UseRussian(true);
  ScreenModel screen = ViewShowPaymentConfirmation(123456, WordsOnLines(14));
  EXPECT_EQ(screen.kind, ScreenKind::PaymentConfirmation);
  EXPECT_EQ(screen.title, U("Подтверждение платежа на сумму 1234,56 грн"));
  EXPECT_TRUE(screen.focusList);
  ViewScrollLine(screen, kKeyDown);
  EXPECT_EQ(screen.textBox->topLine, 1);
  ViewScrollLine(screen, kKeyDown);
  EXPECT_EQ(screen.textBox->topLine, 1);
  ViewScrollLine(screen, kKeyUp);
  EXPECT_EQ(screen.textBox->topLine, 0);

  UseRussian(false);
  EXPECT_EQ(ViewShowPaymentConfirmation(5, "x").title, U("Підтвердження платежу на суму 0,05 грн"));
}

// ---- journal ----------------------------------------------------------------------------------

TJournalEntry Entry(bool load, std::uint16_t flags, std::uint8_t status,
                    std::string_view currency = kHryvniaCurrency) {
  // Builds a journal record with flags stored as a little-endian word and date and time given as
  // raw bytes. The balance before is 10000 and the amount 250, shown as 100,00 and 2,50, and the
  // currency defaults to the hryvnia.
  TJournalEntry entry{};
  entry.IsLoad = load ? 1 : 0;
  SetFieldWordLE(entry.OpFlags, flags);
  entry.Status = status;
  SetFieldBytes(entry.Date, std::string_view("\x12\x03\x07", 3));
  SetFieldBytes(entry.Time, std::string_view("\x09\x05", 2));
  SetFieldValue(entry.BalanceBefore, 10000);
  SetFieldValue(entry.Amount, 250);
  SetFieldText(entry.Currency, currency);
  return entry;
}

TEST_F(ScreensTest, JournalRows) {
  // "!" marks a piece drawn red (see CellText).
  struct Case {
    TJournalEntry entry;
    const char* first;
    const char* second;
  };
  // Column 0 holds the number, kind and amount, then the balance before. Column 1 holds date and
  // time, then the status. Payments from the account expect an empty piece after the CR instead of
  // the balance. The dollar entry loses the currency word in both amounts.
  const Case cases[] = {
      {Entry(false, 0x00, 15), "1. Платеж с карты 2,50 грн\rОстаток до операции: 100,00 грн",
       "07.03.2008  09:05\rУспешное завершение"},
      {Entry(false, 0x02, 15), "1. Платеж со счета 2,50 грн\r",
       "07.03.2008  09:05\rУспешное завершение"},
      {Entry(false, 0x12, 14), "1. Наличные со счета 2,50 грн\r",
       "07.03.2008  09:05\r!Завершено c ошибкой"},
      {Entry(false, 0x11, 31), "1. Наличные с карты 2,50 грн\rОстаток до операции: 100,00 грн",
       "07.03.2008  09:05\r!Не завершено*"},
      {Entry(false, 0x85, 15), "1. Платеж с карты 2,50 грн\rОстаток до операции: 100,00 грн",
       "07.03.2008  09:05\rВозврат денег"},
      {Entry(false, 0x04, 0), "1. Платеж с карты 2,50 грн\rОстаток до операции: 100,00 грн",
       "07.03.2008  09:05\r!Не завершено"},
      {Entry(true, 0x80, 31), "1. Загрузка со счета 2,50 грн\rОстаток до операции: 100,00 грн",
       "07.03.2008  09:05\rУспешное завершение"},
      {Entry(true, 0x00, 30), "1. Загрузка наличными 2,50 грн\rОстаток до операции: 100,00 грн",
       "07.03.2008  09:05\r!Завершено c ошибкой"},
      {Entry(true, 0x02, 14), "1. Загрузка наличными 2,50 грн\rОстаток до операции: 100,00 грн",
       "07.03.2008  09:05\r!Не завершено"},
      {Entry(false, 0x00, 15, kDollar), "1. Платеж с карты 2,50\rОстаток до операции: 100,00",
       "07.03.2008  09:05\rУспешное завершение"},
  };
  UseRussian(true);
  for (const Case& c : cases) {
    ScreenModel screen;
    // The entry list is braced in place, so each case shows a one-entry journal numbered from 1.
    ASSERT_TRUE(ViewShowJournal({c.entry}, true, false, screen));
    EXPECT_EQ(CellText(screen, 0, 0), U(c.first)) << c.first;
    EXPECT_EQ(CellText(screen, 0, 1), U(c.second)) << c.second;
  }
}

// A journal table has no header, so the selection starts on row 0. Its rows are tall, which makes
// CellPieces mark bold and right-aligned pieces. The widths split 500 pixels into 300 and 200, and
// rows are numbered from 1 in list order.
TEST_F(ScreensTest, JournalTableLayoutAndNumbering) {
  const JournalRecords journal = {Entry(true, 0x80, 30), Entry(true, 0x00, 31),
                                  Entry(true, 0x00, 31)};
  ScreenModel screen;
  ASSERT_TRUE(ViewShowJournal(journal, false, true, screen));
  EXPECT_EQ(screen.kind, ScreenKind::Journal);
  EXPECT_EQ(screen.title, U("Перегляд журналу завантажень чеку"));
  const ScreenTable& table = *screen.table;
  EXPECT_FALSE(table.hasHeader);
  EXPECT_TRUE(table.Tall());
  EXPECT_EQ(table.selectedRow, 0);
  EXPECT_EQ(table.ColumnWidths(500), (std::vector<int>{300, 200}));
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(CellText(screen, 0, 0),
            U("1. Завантаж. з рахунку 2,50 грн\rЗалишок до операції: 100,00 грн"));
  EXPECT_EQ(CellText(screen, 0, 1), U("07.03.2008  09:05\r!Завершено з помилкою"));
  EXPECT_EQ(CellText(screen, 2, 0).substr(0, 3), "3. ");

  // The first piece of column 0 is bold; column 1 is right-aligned.
  const TableRow& row = table.rows[0];
  EXPECT_TRUE(row.cells[0][0].bold);
  EXPECT_FALSE(row.cells[0][1].bold);
  EXPECT_TRUE(row.cells[1][0].rightAligned);
  EXPECT_TRUE(row.cells[1][1].alert);
}

TEST_F(ScreensTest, JournalTitles) {
  struct Case {
    bool purse;
    bool loadings;
    const char* ru;
    const char* uk;
  };
  // The title depends only on the purse flag and on loadings versus payments; the single entry is
  // the same for all four.
  const Case cases[] = {
      {true, true, "Просмотр журнала загрузок кошелька", "Перегляд журналу завантажень гаманця"},
      {true, false, "Просмотр журнала платежей кошельком", "Перегляд журналу платежів гаманцем"},
      {false, true, "Просмотр журнала загрузок чека", "Перегляд журналу завантажень чеку"},
      {false, false, "Просмотр журнала платежей чеком", "Перегляд журналу платежів чеком"},
  };
  const JournalRecords journal = {Entry(false, 0, 15)};
  for (const Case& c : cases) {
    ScreenModel screen;
    UseRussian(true);
    ASSERT_TRUE(ViewShowJournal(journal, c.purse, c.loadings, screen));
    EXPECT_EQ(screen.title, U(c.ru));
    UseRussian(false);
    ASSERT_TRUE(ViewShowJournal(journal, c.purse, c.loadings, screen));
    EXPECT_EQ(screen.title, U(c.uk));
  }
}

// An empty journal returns false and replaces whatever the screen held with a blank model with no
// message and no table.
TEST_F(ScreensTest, EmptyJournalClearsTheScreen) {
  ScreenModel screen = ViewShowMessage("old");
  EXPECT_FALSE(ViewShowJournal({}, true, false, screen));
  EXPECT_EQ(screen.kind, ScreenKind::Blank);
  EXPECT_EQ(screen.message, "");
  EXPECT_FALSE(screen.table);
}

TEST_F(ScreensTest, JournalKindWithoutANameStillGetsARow) {
  ScreenModel screen;
  ASSERT_TRUE(ViewShowJournal({Entry(false, 0x14, 15)}, true, false, screen));
  // A kind with no name is shown by number: 20 is 0x14 written in decimal.
  EXPECT_EQ(CellText(screen, 0, 0), U("1. Операція 20 2,50 грн\rЗалишок до операції: 100,00 грн"));
}

// ---- card data tables -------------------------------------------------------------------------

TEST_F(ScreensTest, PinChoiceByPinFlags) {
  struct Case {
    std::uint8_t flags;
    const char* card;
    const char* account;
  };
  // Bit 0 of pinFlags makes the card PIN global and bit 1 the account PIN, so 3 sets both rows.
  const Case cases[] = {
      {0, "локальный", "локальный"},
      {1, "глобальный код карты ", "локальный"},
      {2, "локальный", "глобальный код карты "},
      {3, "глобальный код карты ", "глобальный код карты "},
  };
  UseRussian(true);
  for (const Case& c : cases) {
    const ScreenModel screen = ViewShowPinChoice(MakeInstrument({.pinFlags = c.flags}));
    ASSERT_EQ(screen.table->rows.size(), 3u);
    EXPECT_EQ(CellText(screen, 1, 1), U(c.card)) << int(c.flags);
    EXPECT_EQ(CellText(screen, 2, 1), U(c.account)) << int(c.flags);
  }

  UseRussian(false);
  const ScreenModel screen = ViewShowPinChoice(MakeInstrument({.pinFlags = 1}));
  EXPECT_EQ(screen.kind, ScreenKind::PinChoice);
  EXPECT_EQ(screen.title, U("Вибір ПІН-коду для зміни"));
  EXPECT_EQ(CellText(screen, 0, 0), U("Захищена операція"));
  EXPECT_EQ(CellText(screen, 0, 1), U("Тип ПІН-коду"));
  EXPECT_EQ(CellText(screen, 1, 0), U("Платіж з картки"));
  EXPECT_EQ(CellText(screen, 1, 1), U("глобальний код картки"));
  EXPECT_EQ(CellText(screen, 2, 0), U("Платіж/завантаж. з рахунку"));
  // The two columns split 400 pixels into 220 and 180, and the selection starts on item 1 below
  // the header.
  EXPECT_EQ(screen.table->ColumnWidths(400), (std::vector<int>{220, 180}));
  EXPECT_EQ(ViewSelectedItem(screen), 1);
}

TEST_F(ScreensTest, CardInfo) {
  TCardInfo info{};
  SetFieldText(info.OsText, "MOS 1.0");
  SetFieldText(info.AppText, "DOZUZIR 2.22");
  SetFieldBytes(info.ExpiryDate, std::string_view("\x09\x12\x31", 3));
  SetFieldBytes(info.NumberFormat, std::string_view("\x02\x00\x00\x01", 4));
  SetFieldBytes(info.CardSerial, std::string_view("\x00\x00\x00\x00\x00\x01", 6));

  UseRussian(true);
  ScreenModel screen = ViewShowCardInfo(info);
  EXPECT_EQ(screen.title, U("Просмотр общей информации о карте"));
  // TextsOf gives every row with the header first, so order matters as well as text. The card
  // number is also checked for its 19 characters.
  const TableTexts rows = {
      {U("Параметр"), U("Значение")},         {U("Номер карты"), "5900010000000000012"},
      {U("Тип карты"), U("платежная")},       {U("Срок действия"), "31.12.2005"},
      {U("Операционная система"), "MOS 1.0"}, {U("Платежное приложение"), "DOZUZIR 2.22"},
  };
  EXPECT_EQ(TextsOf(screen), rows);
  EXPECT_EQ(CellText(screen, 1, 1).size(), 19u);

  // This CardKind has no name, so the card type reads as unknown.
  info.CardKind = 3;
  UseRussian(false);
  screen = ViewShowCardInfo(info);
  EXPECT_EQ(screen.title, U("Перегляд загальної інформації про картку"));
  EXPECT_EQ(CellText(screen, 0, 1), U("Значення"));
  EXPECT_EQ(CellText(screen, 2, 0), U("Тип картки"));
  EXPECT_EQ(CellText(screen, 2, 1), U("невідомий"));
}

// pinFlags 2 makes the card PIN local and the account PIN global, and the balance 990 reads as
// 9,90 with no currency word.
TEST_F(ScreensTest, InstrumentParams) {
  const TInstrument check =
      MakeInstrument({.purse = false, .currency = kDollar, .balance = 990, .pinFlags = 2});
  UseRussian(true);
  ScreenModel screen = ViewShowInstrumentParams(check);
  EXPECT_EQ(screen.title, U("Просмотр параметров чека"));
  const TableTexts rows = {
      {U("Параметр"), U("Значение")},
      {U("Тип инструмента"), U("чек")},
      {U("Валюта"), "084002"},
      {U("Остаток на карте"), "9,90"},
      {U("Срок действия"), "31.12.2005"},
      {U("Тип ПИН-кода карты"), U("локальный")},
      {U("Тип ПИН-кода счета"), U("глобальный")},
  };
  EXPECT_EQ(TextsOf(screen), rows);

  UseRussian(false);
  screen = ViewShowInstrumentParams(MakeInstrument({.purse = true, .pinFlags = 1}));
  EXPECT_EQ(screen.title, U("Перегляд параметрів гаманця"));
  EXPECT_EQ(CellText(screen, 1, 1), U("гаманець"));
  EXPECT_EQ(CellText(screen, 3, 0), U("Залишок на картці"));
  EXPECT_EQ(CellText(screen, 5, 1), U("глобальний"));
  EXPECT_EQ(CellText(screen, 6, 1), U("локальний"));
}

// Every limit is read as minor units in the instrument's currency, so 123456789 gives 1234567,89.
// The columns take 300 and 100 of 400 pixels.
TEST_F(ScreensTest, LimitsReadEachFieldInTheInstrumentsCurrency) {
  TInstrument purse = MakeInstrument({.purse = true});
  SetFieldValue(purse.LimitPayment, 100);
  SetFieldValue(purse.LimitDailyPayments, 200);
  SetFieldValue(purse.LimitCashOut, 300);
  SetFieldValue(purse.LimitDailyCashOut, 400);
  SetFieldValue(purse.LimitLoad, 500);
  SetFieldValue(purse.LimitBalance, 123456789);

  UseRussian(false);
  const ScreenModel screen = ViewShowLimits(purse);
  EXPECT_EQ(screen.title, U("Перегляд лімітів гаманця"));
  const TableTexts rows = {
      {U("Ліміт"), U("Сума")},
      {U("Разова операція платежу"), "1,00"},
      {U("Сума платежів за день"), "2,00"},
      {U("Разова видача готівки"), "3,00"},
      {U("Видача готівки за день"), "4,00"},
      {U("Разове завантаження"), "5,00"},
      {U("Максимальний залишок інструменту"), "1234567,89"},
  };
  EXPECT_EQ(TextsOf(screen), rows);
  EXPECT_EQ(screen.table->ColumnWidths(400), (std::vector<int>{300, 100}));

  UseRussian(true);
  const ScreenModel check = ViewShowLimits(MakeInstrument({.purse = false}));
  EXPECT_EQ(check.title, U("Просмотр лимитов чека"));
  EXPECT_EQ(CellText(check, 3, 0), U("Одиночная операция обналичивания"));
}

// ---- PIN and amount entry ---------------------------------------------------------------------

TEST_F(ScreensTest, PinChangeStep) {
  const TInstrument purse = MakeInstrument({.pinFlags = 1});
  PinField field;
  PinFieldDigit(field, "5");

  UseRussian(true);
  ScreenModel screen = ViewShowPinChange(2, PinChangePrompt(2), purse, true, field);
  EXPECT_EQ(screen.kind, ScreenKind::PinChange);
  EXPECT_EQ(screen.title, U("Смена ПИН-кода инструмента (шаг 2)"));
  ASSERT_EQ(screen.infoLines.size(), 2u);
  EXPECT_EQ(screen.infoLines[0],
            (CaptionedText{U("ПИН-код для операции:  "), U("платеж с карты")}));
  EXPECT_EQ(screen.infoLines[1],
            (CaptionedText{U("Тип ПИН-кода:  "), U("глобальный ПИН-код карты ")}));
  EXPECT_EQ(screen.prompt, U("Введите новый ПИН-код:"));
  EXPECT_TRUE(screen.pinField.shown);
  EXPECT_EQ(PinFieldText(field), "") << "the field starts empty";

  // Tops for a 234-pixel screen: 58, 76, then the prompt 32 and the field 24 further down.
  EXPECT_EQ(screen.infoTops.at(0).At(kScreenHeight), 58);
  EXPECT_EQ(screen.infoTops.at(1).At(kScreenHeight), 76);
  EXPECT_EQ(screen.promptTop.At(kScreenHeight), 108);
  EXPECT_EQ(screen.pinField.top.At(kScreenHeight), 132);

  UseRussian(false);
  screen = ViewShowPinChange(3, PinChangePrompt(3), purse, false, field);
  EXPECT_EQ(screen.title, U("Зміна ПІН-коду інструменту (крок 3)"));
  EXPECT_EQ(screen.infoLines[0],
            (CaptionedText{U("ПІН-код для операціі:  "), U("платіж/завантаження з рахунку")}));
  EXPECT_EQ(screen.infoLines[1], (CaptionedText{U("Тип ПІН-коду:  "), U("локальний")}));
  EXPECT_EQ(screen.prompt, U("Підтвердіть новий ПІН-код:"));
  EXPECT_EQ(PinChangePrompt(1), U("Введіть старий ПІН-код:"));
}

// The bracketed name follows cardPin, not fromAccount: a card PIN gives the plain instrument name
// and an account PIN the account form. Every case expects the field cleared, only the PIN field
// shown, and the field 24 pixels below the prompt.
TEST_F(ScreensTest, PinEntryNamesTheInstrumentOfThePin) {
  struct Case {
    bool purse;
    bool fromAccount;
    bool cardPin;
    bool russian;
    const char* prompt;
  };
  const Case cases[] = {
      {true, true, true, true, "Введите ПИН-код карты (кошелек)"},
      {true, false, false, true, "Введите ПИН-код счета (счет кошелька)"},
      {false, false, false, false, "Введіть ПІН-код рахунку (рахунок чеку)"},
      {false, true, true, false, "Введіть ПІН-код картки (чек)"},
  };
  for (const Case& c : cases) {
    UseRussian(c.russian);
    PinField field;
    PinFieldDigit(field, "1");
    const ScreenModel screen = ViewShowPinEntry(
        MakeInstrument({.purse = c.purse, .fromAccount = c.fromAccount}), c.cardPin, field);
    EXPECT_EQ(screen.prompt, U(c.prompt));
    EXPECT_EQ(screen.title, c.russian ? U("Ввод ПИН-кода") : U("Введення ПІН-коду"));
    EXPECT_EQ(PinFieldText(field), "");
    EXPECT_TRUE(screen.pinField.shown);
    EXPECT_FALSE(screen.amountField.shown);
    EXPECT_EQ(screen.promptTop.At(kScreenHeight), 93);
    EXPECT_EQ(screen.pinField.top.At(kScreenHeight), 117);
  }
}

// The call resets the field to zero before showing it. The limit 50000 appears as 500,00 with the
// currency word, and a dollar limit of 150 appears as 1,50 without one.
TEST_F(ScreensTest, LoadAmountSetsTheFieldToZero) {
  const TInstrument purse = MakeInstrument({});
  AmountField field;
  AmountFieldDigit(field, "7", purse);

  UseRussian(true);
  ScreenModel screen = ViewShowLoadAmount(purse, 50000, field);
  EXPECT_EQ(screen.kind, ScreenKind::LoadAmount);
  EXPECT_EQ(screen.title, U("Ввод суммы загрузки"));
  EXPECT_EQ(screen.prompt, U("Введите сумму загрузки (до 500,00 грн)"));
  EXPECT_TRUE(screen.amountField.shown);
  EXPECT_FALSE(screen.pinField.shown);
  EXPECT_EQ(AmountFieldValue(field), 0);
  EXPECT_EQ(field.shown, U("0,00 грн"));

  UseRussian(false);
  screen = ViewShowLoadAmount(MakeInstrument({.currency = kDollar}), 150, field);
  EXPECT_EQ(screen.title, U("Введення суми завантаження"));
  EXPECT_EQ(screen.prompt, U("Введіть суму завантаження (до 1,50)"));
}

// ---- instrument panel -------------------------------------------------------------------------

TEST_F(ScreensTest, InstrumentPanel) {
  UseRussian(true);
  // A zeroed instrument gives only the centred "not chosen" text. Any other gives three captioned
  // lines: instrument, balance and currency. Text() joins the caption and the value, and an
  // account instrument's balance reads as unknown.
  InstrumentPanelModel panel = ViewShowInstrument(TInstrument{});
  EXPECT_EQ(panel.centred, U("Инструмент не выбран"));
  EXPECT_TRUE(panel.lines.empty());

  panel = ViewShowInstrument(MakeInstrument({.purse = false, .balance = 4200}));
  EXPECT_EQ(panel.centred, "");
  ASSERT_EQ(panel.lines.size(), 3u);
  EXPECT_EQ(panel.lines[0], (CaptionedText{U("Инструмент:  "), U("чек")}));
  EXPECT_EQ(panel.lines[1], (CaptionedText{U("Остаток:  "), "42,00"}));
  EXPECT_EQ(panel.lines[2], (CaptionedText{U("Валюта:  "), U("гривна")}));

  UseRussian(false);
  EXPECT_EQ(ViewShowInstrument(TInstrument{}).centred, U("Інструмент не вибраний"));
  panel = ViewShowInstrument(MakeInstrument({.fromAccount = true, .currency = kDollar}));
  EXPECT_EQ(panel.lines[0].Text(), U("Інструмент:  рахунок гаманця"));
  EXPECT_EQ(panel.lines[1].Text(), U("Залишок:  невідомий"));
  EXPECT_EQ(panel.lines[2].Text(), U("Валюта:  084002"));
}

}  // namespace
}  // namespace rudiv
