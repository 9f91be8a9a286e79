#include "terminal/OperationMenu.h"

#include "settings/SettingsStore.h"
#include "terminal/TerminalState.h"

namespace rudiv {

namespace {

struct ItemText {
  std::uint8_t code;
  const char* ru;
  const char* uk;
};

constexpr ItemText kPurseItems[] = {
    {kOpAccountBalance, "Запрос остатка счета кошелька,", "Запит залишку рахунку гаманця,"},
    {kOpLoadFromAccount, "Загрузка кошелька со счета на карту,",
     "Завантаження гаманця з рахунку на картку,"},
    {kOpPaymentJournal, "Просмотр журнала платежей кошельком,",
     "Перегляд журналу платежів гаманцем,"},
    {kOpLoadingJournal, "Просмотр журнала загрузок кошелька,",
     "Перегляд журналу завантажень гаманця,"},
    {kOpPinChange, "Смена ПИН-кода кошелька,", "Зміна ПІН-коду гаманця,"},
    {kOpLimits, "Просмотр лимитов кошелька,", "Перегляд лімітів гаманця,"},
    {kOpInstrumentParams, "Просмотр параметров кошелька,", "Перегляд параметрів гаманця,"},
};

constexpr ItemText kCheckItems[] = {
    {kOpAccountBalance, "Запрос остатка счета чека,", "Запит залишку рахунку чеку,"},
    {kOpLoadFromAccount, "Загрузка чека со счета на карту,",
     "Завантаження чеку з рахунку на картку,"},
    {kOpPaymentJournal, "Просмотр журнала платежей чеком,", "Перегляд журналу платежів чеком,"},
    {kOpLoadingJournal, "Просмотр журнала загрузок чека,", "Перегляд журналу завантажень чеку,"},
    {kOpPinChange, "Смена ПИН-кода чека,", "Зміна ПІН-коду чеку,"},
    {kOpLimits, "Просмотр лимитов чека,", "Перегляд лімітів чеку,"},
    {kOpInstrumentParams, "Просмотр параметров чека,", "Перегляд параметрів чеку,"},
};

constexpr ItemText kCardInfoItem{kOpCardInfo, "Просмотр общей информации о карте,",
                                 "Перегляд загальної інформації про картку,"};
constexpr ItemText kFirstInstrumentItem{kOpChooseInstrument, "Выбор инструмента",
                                        "Вибір інструменту"};
constexpr ItemText kOtherInstrumentItem{kOpChooseInstrument, "Выбор другого инструмента",
                                        "Вибір іншого інструменту"};

}  // namespace

std::int32_t ExtMenuBitOf(std::uint8_t code) {
  switch (code) {
    case kOpInstrumentParams:
      return kExtMenuInstrumentParameters;
    case kOpPaymentJournal:
      return kExtMenuPaymentJournal;
    case kOpLoadingJournal:
      return kExtMenuLoadingJournal;
    case kOpLimits:
      return kExtMenuLimits;
    case kOpPinChange:
      return kExtMenuPinChange;
    case kOpCardInfo:
      return kExtMenuCardInformation;
    default:
      return 0;
  }
}

std::vector<MenuItem> BuildOperationMenu(const TInstrument& current, const MenuOptions& options) {
  std::vector<MenuItem> items;
  const auto add = [&](const ItemText& item) {
    if (!options.extendedMenu && (options.extMenuMask & ExtMenuBitOf(item.code)) != 0) return;
    if ((item.code == kOpAccountBalance || item.code == kOpLoadFromAccount) &&
        (!options.hasServers || options.cardBlocked)) {
      return;
    }
    items.push_back({item.code, Bilingual(item.ru, item.uk)});
  };

  if (current.Chosen == 0) {
    add(kCardInfoItem);
    add(kFirstInstrumentItem);
    return items;
  }
  for (const ItemText& item : current.IsPurse != 0 ? kPurseItems : kCheckItems) add(item);
  add(kCardInfoItem);
  add(kOtherInstrumentItem);
  return items;
}

ShortText MenuCodesOf(const std::vector<MenuItem>& items) {
  ShortText codes;
  for (const MenuItem& item : items) codes.push_back(static_cast<char>(item.code));
  return codes;
}

std::string MenuItemList(const std::vector<MenuItem>& items) {
  std::string list;
  for (const MenuItem& item : items) list += PickLang(item.text);
  return list;
}

}  // namespace rudiv
