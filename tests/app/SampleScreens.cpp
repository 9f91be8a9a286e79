/*
 * Builds screen models for every terminal screen from fixed sample data, for pictures and layout
 * checks. Instrument and Entry fill zeroed records field by field with fixed values; the public
 * helpers vary only balance, kind, currency and count. AllScreens calls each View function once
 * and names the result. For the three screens with an input field, the field is filled by typed
 * digits after the screen is built, and is kept in the sample next to its screen. Status builds
 * the separate status line the same way.
 */
#include "SampleScreens.h"

#include "common/CardDates.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "view/Screens.h"

namespace rudiv::gui::samples {

namespace {

// Raw currency bytes with their length given; used for every fifth instrument in InstrumentList.
constexpr std::string_view kDollar{"\x08\x40\x02", 3};

TInstrument Instrument(bool purse, std::uint32_t balance, bool chosen, std::string_view currency) {
  // Zero-initialized, so any field not set below stays zero; the limits and PIN flags are the same
  // in every sample.
  TInstrument record{};
  record.IsPurse = purse ? 1 : 0;
  SetFieldText(record.Currency, currency);
  SetFieldValue(record.Balance, balance);
  // Bytes with an explicit length, so the string_view keeps exactly these three.
  SetFieldBytes(record.Expiry, std::string_view("\x0E\x12\x31", 3));
  SetFieldValue(record.LimitPayment, 100000);
  SetFieldValue(record.LimitDailyPayments, 500000);
  SetFieldValue(record.LimitCashOut, 0);
  SetFieldValue(record.LimitDailyCashOut, 0);
  SetFieldValue(record.LimitLoad, 1000000);
  SetFieldValue(record.LimitBalance, 9999999);
  record.PinFlags = 0x01;
  record.Chosen = chosen ? 1 : 0;
  return record;
}

TJournalEntry Entry(bool load, std::uint16_t flags, std::uint8_t status, std::uint32_t amount,
                    std::uint32_t before) {
  // Every entry has the same date, time and currency; only kind, flags, status, amount and balance
  // before differ. OpFlags is written little-endian.
  TJournalEntry entry{};
  entry.IsLoad = load ? 1 : 0;
  SetFieldWordLE(entry.OpFlags, flags);
  entry.Status = status;
  SetFieldBytes(entry.Date, std::string_view("\x0D\x03\x15", 3));
  SetFieldBytes(entry.Time, std::string_view("\x14\x35", 2));
  SetFieldValue(entry.BalanceBefore, before);
  SetFieldValue(entry.Amount, amount);
  SetFieldText(entry.Currency, kHryvniaCurrency);
  return entry;
}

}  // namespace

TInstrument Purse(std::uint32_t balance, bool chosen) {
  return Instrument(true, balance, chosen, kHryvniaCurrency);
}

TInstrument Check(std::uint32_t balance, bool chosen) {
  return Instrument(false, balance, chosen, kHryvniaCurrency);
}

InstrumentRecords InstrumentList(int n) {
  InstrumentRecords list;
  for (int i = 0; i < n; ++i) {
    // Even positions are purses, and the balance grows with the index: i = 4 gives 12345 × 5 =
    // 61725 and, since 4 % 5 == 4, kDollar. Positions 4, 9, 14 and 19 use kDollar; positions 2, 5,
    // 8 and so on are marked FromAccount.
    list.push_back(Instrument(i % 2 == 0, 12345u * static_cast<std::uint32_t>(i + 1), false,
                              i % 5 == 4 ? kDollar : kHryvniaCurrency));
    if (i % 3 == 2) list.back().FromAccount = 1;
  }
  return list;
}

JournalRecords Journal() {
  return {
      Entry(false, 0x00, 15, 12550, 150000),  // payment from the card, done
      Entry(false, 0x02, 15, 99900, 0),       // from the account: no balance line
      Entry(true, 0x80, 30, 500000, 137450),  // loading that failed: red
      Entry(false, 0x00, 31, 4200, 137450),   // unfinished: red with a star
      Entry(true, 0x00, 31, 100000, 37450),   // cash loading, done
  };
}

std::string OrderText(int lines) {
  // cp1251 has one byte per letter, so the byte counts below are character counts.
  std::string text = Utf8ToCp1251("Заказ № 2046 в интернет-магазине «Книжная полка». ");
  const std::string item =
      Utf8ToCp1251("Товар: собрание сочинений, том ") + std::string(1, '0') + ". ";
  std::string all = text;
  // Each item is about half a line; the wrap gives the count asked for closely enough.
  for (int i = 0; static_cast<int>(all.size()) < lines * 57; ++i) {
    std::string next = item;
    // The item ends in "0. ", so size() - 3 is that digit; it cycles through 1 to 9 as i grows.
    next[next.size() - 3] = static_cast<char>('1' + i % 9);
    all += next;
  }
  return all;
}

std::vector<std::string> MenuItems(int n) {
  const std::vector<std::string> all = {
      Lang("Запрос остатка счета кошелька,", "Запит залишку рахунку гаманця,"),
      Lang("Загрузка кошелька со счета на карту,", "Завантаження гаманця з рахунку на картку,"),
      Lang("Просмотр журнала платежей кошельком,", "Перегляд журналу платежів гаманцем,"),
      Lang("Просмотр журнала загрузок кошелька,", "Перегляд журналу завантажень гаманця,"),
      Lang("Смена ПИН-кода кошелька,", "Зміна ПІН-коду гаманця,"),
      Lang("Просмотр лимитов кошелька,", "Перегляд лімітів гаманця,"),
      Lang("Просмотр параметров кошелька,", "Перегляд параметрів гаманця,"),
      Lang("Просмотр общей информации о карте,", "Перегляд загальної інформації про картку,"),
      Lang("Выбор другого инструмента", "Вибір іншого інструменту"),
  };
  // n is clamped to the nine items, so Menu(4) takes the first four and any larger n takes all.
  return {all.begin(),
          all.begin() + std::min<std::size_t>(all.size(), static_cast<std::size_t>(n))};
}

ScreenModel Menu(int items) {
  std::string text;
  // Items are joined with no separator; each already ends with a comma or is the last one.
  for (const std::string& item : MenuItems(items)) text += item;
  // One purse of 150000 serves both as the instrument list and as the current instrument.
  return ViewShowOperationMenu({Purse(150000)}, text, Purse(150000));
}

ScreenModel InstrumentTable(int instruments, bool instrumental) {
  InstrumentRecords list = InstrumentList(instruments);
  return ViewShowInstrumentTable(list, instrumental);
}

ScreenModel CardInfo() {
  TCardInfo info{};
  SetFieldText(info.OsText, "RUDIV OS 3.2");
  SetFieldText(info.AppText, "E-PURSE 2.07");
  SetFieldBytes(info.ExpiryDate, std::string_view("\x0E\x12\x31", 3));
  // The length is given because the leading zero byte would end a string_view built from a plain
  // char pointer.
  SetFieldBytes(info.CardSerial, std::string_view("\x00\x12\x34\x56\x78\x90", 6));
  SetFieldBytes(info.CardGroup, std::string_view("\x00\x00\x00\x07", 4));
  SetFieldBytes(info.NumberFormat, std::string_view("\x01\x00\x00\x26", 4));
  return ViewShowCardInfo(info);
}

ScreenModel JournalScreen() {
  ScreenModel screen;
  // ViewShowJournal fills the screen through its last parameter, not by return.
  ViewShowJournal(Journal(), true, false, screen);
  return screen;
}

ScreenModel Confirmation(int lines) {
  // The amount is the same 1234567 that Status passes.
  return ViewShowPaymentConfirmation(1234567, OrderText(lines));
}

std::vector<SampleScreen> AllScreens() {
  std::vector<SampleScreen> all;
  // Screens added here carry empty pin and amount fields.
  auto add = [&all](std::string name, ScreenModel screen) {
    all.push_back({std::move(name), std::move(screen), {}, {}});
  };
  add("message", ViewShowMessage(Lang("Вставьте карту...", "Вставте картку...")));
  add("message-long",
      ViewShowMessage(Lang("Связь с сервером прервана. Операция не выполнена, деньги с карты "
                           "не списаны.",
                           "Зв'язок з сервером перервано. Операцію не виконано, гроші з картки "
                           "не списано.")));
  add("message-note",
      ViewShowMessageWithNote(Lang("Ошибка карты", "Помилка картки"),
                              Lang("Карта не отвечает. Проверьте, правильно ли она вставлена в "
                                   "ридер, и повторите операцию.",
                                   "Картка не відповідає. Перевірте, чи правильно її вставлено "
                                   "у зчитувач, і повторіть операцію.")));
  add("menu", Menu(9));
  add("menu-short", Menu(4));
  add("instruments", InstrumentTable(3, false));
  add("instruments-20", InstrumentTable(20, true));
  add("pin-choice", ViewShowPinChoice(Purse(0)));
  add("card-info", CardInfo());
  add("params", ViewShowInstrumentParams(Purse(150000)));
  add("limits", ViewShowLimits(Check(0)));
  add("journal", JournalScreen());
  add("confirmation", Confirmation(8));
  add("confirmation-long", Confirmation(20));

  SampleScreen change{"pin-change", {}, {}, {}};
  // The screen is built first and three digits are typed into change.pin after it, so the sample
  // holds a field with entries in it.
  change.screen = ViewShowPinChange(2, PinChangePrompt(2), Purse(0), false, change.pin);
  for (const char* digit : {"1", "2", "3"}) PinFieldDigit(change.pin, digit);
  all.push_back(std::move(change));

  SampleScreen entry{"pin-entry", {}, {}, {}};
  entry.screen = ViewShowPinEntry(Check(0), true, entry.pin);
  for (const char* digit : {"4", "7", "1", "1"}) PinFieldDigit(entry.pin, digit);
  all.push_back(std::move(entry));

  SampleScreen load{"load-amount", {}, {}, {}};
  // The same 500000 limit and a zero-balance purse are used; the five digits "12345" go through
  // AmountFieldDigit with that purse.
  load.screen = ViewShowLoadAmount(Purse(0), 500000, load.amount);
  for (const char* digit : {"1", "2", "3", "4", "5"})
    AmountFieldDigit(load.amount, digit, Purse(0));
  all.push_back(std::move(load));
  return all;
}

StatusLineModel Status() {
  StatusLine status;
  // Both texts are converted to cp1251 before they reach the status line.
  ViewSetStatus(status, Utf8ToCp1251("Оплата заказа № 2046"),
                Utf8ToCp1251("Оплата замовлення № 2046"), 1234567);
  // ViewRefreshStatus turns the filled status line into its model.
  return ViewRefreshStatus(status);
}

}  // namespace rudiv::gui::samples
