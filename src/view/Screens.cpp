#include "view/Screens.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "card/Client.h"
#include "common/CardDates.h"
#include "common/Cp1251.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

namespace {

// Width at which the order text of the confirmation is wrapped.
constexpr std::size_t kConfirmationWrapWidth = 60;
// The menu's single column leaves room for the marker and the scroll bar.
constexpr int kMenuColumnLess = 35;

// Tops of the PIN change's labels and field; the prompt and field of the PIN and amount entry.
constexpr ScreenTop kInfoLine1Top{25, 0};
constexpr ScreenTop kInfoLine2Top{25, 18};
constexpr ScreenTop kPinChangePromptTop{25, 18 + 32};
constexpr ScreenTop kPinChangeFieldTop{25, 18 + 32 + 24};
constexpr ScreenTop kEntryPromptTop{40, 0};
constexpr ScreenTop kEntryFieldTop{40, 24};

// The journal's marker: the text is drawn red.
const ShortText kAlert(1, '\0');

ScreenTable MakeTable(std::initializer_list<double> fractions, bool header,
                      int rowHeight = kDefaultRowHeight) {
  ScreenTable table;
  for (double fraction : fractions) table.columns.push_back({fraction, 0});
  table.hasHeader = header;
  table.rowHeight = rowHeight;
  table.selectedRow = table.HeaderRows();
  return table;
}

void AddRow(ScreenTable& table, std::initializer_list<ShortText> texts) {
  TableRow row;
  int column = 0;
  for (const ShortText& text : texts) row.cells.push_back(CellPieces(text, table.Tall(), column++));
  table.rows.push_back(std::move(row));
}

ScreenModel TableScreen(ScreenKind kind, ShortText title, ScreenTable table) {
  ScreenModel screen;
  screen.kind = kind;
  screen.title = std::move(title);
  screen.table = std::move(table);
  screen.focusList = true;
  return screen;
}

bool CardPinGlobal(const TInstrument& instrument) {
  return (instrument.PinFlags & 0x01) != 0;
}

bool AccountPinGlobal(const TInstrument& instrument) {
  return (instrument.PinFlags & 0x02) != 0;
}

ShortText GlobalOrLocal(bool global) {
  return global ? Lang("глобальный", "глобальний") : Lang("локальный", "локальний");
}

// Lines of a text whose breaks are CR LF, CR or LF.
std::vector<ShortText> SplitLines(std::string_view text) {
  std::vector<ShortText> lines;
  ShortText line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

// The operation name of a journal entry.
ShortText JournalOperationName(const TJournalEntry& entry) {
  const std::uint16_t flags = entry.OpFlagsValue();
  if (entry.IsLoad != 0) {
    return (flags & 0x80) != 0 ? Lang("Загрузка со счета", "Завантаж. з рахунку")
                               : Lang("Загрузка наличными", "Завантаж. готівкой");
  }
  switch (flags & 0x17) {
    case 0:
    case 1:
    case 4:
    case 5:
      return Lang("Платеж с карты", "Платіж з картки");
    case 2:
      return Lang("Платеж со счета", "Платіж з рахунку");
    case 16:
    case 17:
      return Lang("Наличные с карты", "Готівка з картки");
    case 18:
      return Lang("Наличные со счета", "Готівка з рахунку");
    default:
      // A kind the card may know but we do not: say so rather than guess.
      return Lang("Операция ", "Операція ") + IntToText(flags & 0x17);
  }
}

// The status of a journal entry; errors and unfinished operations carry the alert marker.
ShortText JournalStatus(const TJournalEntry& entry) {
  const ShortText failed = kAlert + Lang("Завершено c ошибкой", "Завершено з помилкою");
  const ShortText success = Lang("Успешное завершение", "Успішне завершення");
  const ShortText unfinished = kAlert + Utf8ToCp1251("Не завершено");
  if (entry.IsLoad != 0) {
    if (entry.Status == 30) return failed;
    if (entry.Status == 31) return success;
    return unfinished;
  }
  switch (entry.Status) {
    case 14:
      return failed;
    case 15:
      return (entry.OpFlagsValue() & 0x80) != 0 ? Lang("Возврат денег", "Повернення грошей")
                                                : success;
    case 31:
      return kAlert + Utf8ToCp1251("Не завершено*");
    default:
      return unfinished;
  }
}

ShortText JournalTitle(bool purse, bool loadings) {
  if (purse) {
    return loadings
               ? Lang("Просмотр журнала загрузок кошелька", "Перегляд журналу завантажень гаманця")
               : Lang("Просмотр журнала платежей кошельком", "Перегляд журналу платежів гаманцем");
  }
  return loadings ? Lang("Просмотр журнала загрузок чека", "Перегляд журналу завантажень чеку")
                  : Lang("Просмотр журнала платежей чеком", "Перегляд журналу платежів чеком");
}

}  // namespace

ScreenModel ViewClear() {
  return ScreenModel{};
}

ScreenModel ViewShowMessage(std::string_view text) {
  ScreenModel screen;
  screen.kind = ScreenKind::Message;
  screen.message = ShortText(text);
  return screen;
}

ScreenModel ViewShowMessageWithNote(std::string_view text, std::string_view note) {
  ScreenModel screen = ViewShowMessage(text);
  screen.kind = ScreenKind::MessageWithNote;
  screen.note = ShortText(note);
  return screen;
}

ScreenModel ViewShowPaymentConfirmation(std::int32_t amount, std::string_view orderText) {
  ScreenModel screen;
  screen.kind = ScreenKind::PaymentConfirmation;
  screen.title = Lang("Подтверждение платежа на сумму ", "Підтвердження платежу на суму ") +
                 AmountText(amount, kHryvniaCurrency, true);
  ScreenTextBox box;
  box.lines = SplitLines(WrapText(orderText, kConfirmationWrapWidth));
  while (!box.lines.empty() && box.lines.back().empty()) box.lines.pop_back();
  box.scrollBar = static_cast<int>(box.lines.size()) > kTextBoxVisibleLines;
  screen.textBox = std::move(box);
  screen.focusList = true;
  return screen;
}

ScreenModel ViewShowOperationMenu(const InstrumentRecords& list, std::string_view items,
                                  const TInstrument& current) {
  ShortText suffix;
  const bool otherCurrency = std::any_of(
      list.begin(), list.end(), [](const TInstrument& record) { return !record.IsHryvnia(); });
  if (otherCurrency) suffix = " (" + CurrencyName(current) + ")";

  ShortText title;
  if (current.Chosen == 0) {
    title = Lang("Выбор операции с картой", "Вибір операції з карткою");
  } else if (current.IsPurse != 0) {
    title = Lang("Выбор операции с кошельком", "Вибір операції з гаманцем") + suffix;
  } else {
    title = Lang("Выбор операции с чеком", "Вибір операції з чеком") + suffix;
  }

  ScreenTable table;
  table.columns.push_back({1.0, kMenuColumnLess});
  std::size_t start = 0;
  for (std::size_t comma = items.find(','); comma != std::string_view::npos;
       comma = items.find(',', start)) {
    AddRow(table, {ShortText(items.substr(start, comma - start))});
    start = comma + 1;
  }
  if (start < items.size()) AddRow(table, {ShortText(items.substr(start))});
  return TableScreen(ScreenKind::OperationMenu, std::move(title), std::move(table));
}

ScreenModel ViewShowInstrumentTable(InstrumentRecords& list, bool instrumental) {
  ScreenTable table = instrumental ? MakeTable({0.35, 0.20, 0.21, 0.24}, true)
                                   : MakeTable({0.30, 0.22, 0.22, 0.26}, true);
  AddRow(table, {Lang("Инструмент", "Інструмент"), Lang("Валюта", "Валюта"),
                 Lang("Остаток", "Залишок"), Lang("Срок действия", "Термін дії")});
  int row = 0;
  for (const bool purses : {true, false}) {
    for (TInstrument& record : list) {
      if ((record.IsPurse != 0) != purses) continue;
      record.DisplayRow = static_cast<std::uint8_t>(++row);
      AddRow(table, {InstrumentName(record, true, instrumental), CurrencyName(record),
                     BalanceText(record), CardDateText(FieldBytes(record.Expiry))});
    }
  }
  return TableScreen(ScreenKind::InstrumentTable, Lang("Выбор инструмента", "Вибір інструменту"),
                     std::move(table));
}

ScreenModel ViewShowPinChoice(const TInstrument& instrument) {
  auto pinType = [](bool global) {
    return global ? Lang("глобальный код карты ", "глобальний код картки")
                  : Lang("локальный", "локальний");
  };
  ScreenTable table = MakeTable({0.55, 0.45}, true);
  AddRow(table,
         {Lang("Защищаемая операция", "Захищена операція"), Lang("Тип ПИН-кода", "Тип ПІН-коду")});
  AddRow(table, {Lang("Платеж с карты", "Платіж з картки"), pinType(CardPinGlobal(instrument))});
  AddRow(table, {Lang("Платеж/загрузка со счета", "Платіж/завантаж. з рахунку"),
                 pinType(AccountPinGlobal(instrument))});
  return TableScreen(ScreenKind::PinChoice,
                     Lang("Выбор ПИН-кода для смены", "Вибір ПІН-коду для зміни"),
                     std::move(table));
}

ScreenModel ViewShowCardInfo(const TCardInfo& info) {
  ScreenTable table = MakeTable({0.60, 0.40}, true);
  AddRow(table, {Lang("Параметр", "Параметр"), Lang("Значение", "Значення")});
  AddRow(table, {Lang("Номер карты", "Номер картки"),
                 CardNumberText(FieldBytes(info.NumberFormat), FieldBytes(info.CardSerial),
                                FieldBytes(info.CardGroup))});
  AddRow(table,
         {Lang("Тип карты", "Тип картки"),
          info.CardKind == 0 ? Lang("платежная", "платіжна") : Lang("неизвестен", "невідомий")});
  AddRow(table, {Lang("Срок действия", "Термін дії"), CardDateText(FieldBytes(info.ExpiryDate))});
  AddRow(table, {Lang("Операционная система", "Операційна система"), FieldText(info.OsText)});
  AddRow(table, {Lang("Платежное приложение", "Платіжний додаток"), FieldText(info.AppText)});
  return TableScreen(
      ScreenKind::CardInfo,
      Lang("Просмотр общей информации о карте", "Перегляд загальної інформації про картку"),
      std::move(table));
}

ScreenModel ViewShowInstrumentParams(const TInstrument& instrument) {
  const bool purse = instrument.IsPurse != 0;
  ScreenTable table = MakeTable({0.70, 0.30}, true);
  AddRow(table, {Lang("Параметр", "Параметр"), Lang("Значение", "Значення")});
  AddRow(table, {Lang("Тип инструмента", "Тип інструменту"),
                 purse ? Lang("кошелек", "гаманець") : Lang("чек", "чек")});
  AddRow(table, {Lang("Валюта", "Валюта"), CurrencyName(instrument)});
  AddRow(table, {Lang("Остаток на карте", "Залишок на картці"), BalanceText(instrument)});
  AddRow(table, {Lang("Срок действия", "Термін дії"), CardDateText(FieldBytes(instrument.Expiry))});
  AddRow(table, {Lang("Тип ПИН-кода карты", "Тип ПІН-коду картки"),
                 GlobalOrLocal(CardPinGlobal(instrument))});
  AddRow(table, {Lang("Тип ПИН-кода счета", "Тип ПІН-коду рахунку"),
                 GlobalOrLocal(AccountPinGlobal(instrument))});
  return TableScreen(ScreenKind::InstrumentParams,
                     purse ? Lang("Просмотр параметров кошелька", "Перегляд параметрів гаманця")
                           : Lang("Просмотр параметров чека", "Перегляд параметрів чеку"),
                     std::move(table));
}

ScreenModel ViewShowLimits(const TInstrument& instrument) {
  const ShortText currency = instrument.CurrencyText();
  auto limit = [&currency](const std::uint8_t(&field)[4]) {
    return AmountTextBE(FieldBytes(field), currency, false);
  };
  ScreenTable table = MakeTable({0.75, 0.25}, true);
  AddRow(table, {Lang("Лимит", "Ліміт"), Lang("Сумма", "Сума")});
  AddRow(table, {Lang("Одиночная операция платежа", "Разова операція платежу"),
                 limit(instrument.LimitPayment)});
  AddRow(table, {Lang("Сумма платежей за день", "Сума платежів за день"),
                 limit(instrument.LimitDailyPayments)});
  AddRow(table, {Lang("Одиночная операция обналичивания", "Разова видача готівки"),
                 limit(instrument.LimitCashOut)});
  AddRow(table, {Lang("Сумма обналичиваний за день", "Видача готівки за день"),
                 limit(instrument.LimitDailyCashOut)});
  AddRow(table, {Lang("Одиночная загрузка", "Разове завантаження"), limit(instrument.LimitLoad)});
  AddRow(table, {Lang("Максимальный остаток инструмента", "Максимальний залишок інструменту"),
                 limit(instrument.LimitBalance)});
  return TableScreen(ScreenKind::Limits,
                     instrument.IsPurse != 0
                         ? Lang("Просмотр лимитов кошелька", "Перегляд лімітів гаманця")
                         : Lang("Просмотр лимитов чека", "Перегляд лімітів чеку"),
                     std::move(table));
}

bool ViewShowJournal(const JournalRecords& journal, bool purse, bool loadings,
                     ScreenModel& screen) {
  if (journal.empty()) {
    screen = ViewClear();
    return false;
  }
  ScreenTable table = MakeTable({0.60, 0.40}, false, kJournalRowHeight);
  int number = 0;
  for (const TJournalEntry& entry : journal) {
    const ShortText currency = entry.CurrencyText();
    ShortText balanceLine;
    if (entry.IsLoad != 0 || (entry.OpFlagsValue() & 7) != 2) {
      balanceLine = Lang("Остаток до операции: ", "Залишок до операції: ") +
                    AmountTextBE(FieldBytes(entry.BalanceBefore), currency, true);
    }
    const ShortText first = IntToText(++number) + ". " + JournalOperationName(entry) + " " +
                            AmountTextBE(FieldBytes(entry.Amount), currency, true) + "\r" +
                            balanceLine;
    const ShortText second = CardDateText(FieldBytes(entry.Date)) + "  " +
                             CardTimeText(FieldBytes(entry.Time)) + "\r" + JournalStatus(entry);
    AddRow(table, {first, second});
  }
  screen = TableScreen(ScreenKind::Journal, JournalTitle(purse, loadings), std::move(table));
  return true;
}

ScreenModel ViewShowPinChange(int step, std::string_view prompt, const TInstrument& instrument,
                              bool cardPin, PinField& field) {
  ScreenModel screen;
  screen.kind = ScreenKind::PinChange;
  screen.title = Lang("Смена ПИН-кода инструмента (шаг ", "Зміна ПІН-коду інструменту (крок ") +
                 IntToText(step) + ")";
  const bool global = cardPin ? CardPinGlobal(instrument) : AccountPinGlobal(instrument);
  screen.infoLines.push_back(
      {Lang("ПИН-код для операции:  ", "ПІН-код для операціі:  "),
       cardPin ? Lang("платеж с карты", "платіж з картки")
               : Lang("платеж/загрузка со счета", "платіж/завантаження з рахунку")});
  screen.infoLines.push_back({Lang("Тип ПИН-кода:  ", "Тип ПІН-коду:  "),
                              global
                                  ? Lang("глобальный ПИН-код карты ", "глобальний ПІН-код картки ")
                                  : Lang("локальный", "локальний")});
  screen.infoTops = {kInfoLine1Top, kInfoLine2Top};
  screen.prompt = ShortText(prompt);
  screen.promptTop = kPinChangePromptTop;
  PinFieldClear(field);
  screen.pinField = {true, kPinChangeFieldTop};
  return screen;
}

ScreenModel ViewShowPinEntry(const TInstrument& instrument, bool cardPin, PinField& field) {
  TInstrument named = instrument;
  named.FromAccount = cardPin ? 0 : 1;
  ScreenModel screen;
  screen.kind = ScreenKind::PinEntry;
  screen.title = Lang("Ввод ПИН-кода", "Введення ПІН-коду");
  screen.prompt = (cardPin ? Lang("Введите ПИН-код карты", "Введіть ПІН-код картки")
                           : Lang("Введите ПИН-код счета", "Введіть ПІН-код рахунку")) +
                  " (" + InstrumentName(named, false, false) + ")";
  screen.promptTop = kEntryPromptTop;
  PinFieldClear(field);
  screen.pinField = {true, kEntryFieldTop};
  return screen;
}

ScreenModel ViewShowLoadAmount(const TInstrument& instrument, std::int32_t maximum,
                               AmountField& field) {
  ScreenModel screen;
  screen.kind = ScreenKind::LoadAmount;
  screen.title = Lang("Ввод суммы загрузки", "Введення суми завантаження");
  screen.prompt = Lang("Введите сумму загрузки (до ", "Введіть суму завантаження (до ") +
                  AmountText(maximum, instrument.CurrencyText(), true) + ")";
  screen.promptTop = kEntryPromptTop;
  AmountFieldClear(field, instrument);
  screen.amountField = {true, kEntryFieldTop};
  return screen;
}

InstrumentPanelModel ViewShowInstrument(const TInstrument& record) {
  InstrumentPanelModel panel;
  if (record.Chosen == 0) {
    panel.centred = Lang("Инструмент не выбран", "Інструмент не вибраний");
    return panel;
  }
  panel.lines.push_back(
      {Lang("Инструмент:  ", "Інструмент:  "), InstrumentName(record, false, false)});
  panel.lines.push_back({Lang("Остаток:  ", "Залишок:  "), BalanceText(record)});
  panel.lines.push_back({Lang("Валюта:  ", "Валюта:  "), CurrencyName(record)});
  return panel;
}

ShortText PinChangePrompt(int step) {
  switch (step) {
    case 1:
      return Lang("Введите старый ПИН-код:", "Введіть старий ПІН-код:");
    case 2:
      return Lang("Введите новый ПИН-код:", "Введіть новий ПІН-код:");
    default:
      return Lang("Подтвердите новый ПИН-код:", "Підтвердіть новий ПІН-код:");
  }
}

}  // namespace rudiv
