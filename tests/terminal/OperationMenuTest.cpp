// The operation menu: which items an instrument offers, in which order, and their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "common/Texts.h"
#include "terminal/OperationMenu.h"

namespace rudiv {
namespace {

TInstrument Instrument(bool chosen, bool purse) {
  TInstrument instrument{};
  instrument.Chosen = chosen ? 1 : 0;
  instrument.IsPurse = purse ? 1 : 0;
  return instrument;
}

std::vector<int> Codes(const std::vector<MenuItem>& items) {
  std::vector<int> codes;
  for (const MenuItem& item : items) codes.push_back(item.code);
  return codes;
}

struct MenuCase {
  const char* name;
  bool chosen, purse;
  std::int32_t mask;
  bool extended, servers, blocked;
  std::vector<int> codes;
};

TEST(OperationMenu, ItemsByInstrumentMaskServersAndBlockedCard) {
  const std::vector<MenuCase> table = {
      {"no instrument", false, false, 0, false, true, false, {8, 9}},
      {"no instrument, all hidden", false, false, 0x3F, false, true, false, {9}},
      {"no instrument, shift", false, false, 0x3F, true, true, false, {8, 9}},
      {"purse", true, true, 0, false, true, false, {6, 7, 2, 3, 5, 4, 1, 8, 9}},
      {"check", true, false, 0, false, true, false, {6, 7, 2, 3, 5, 4, 1, 8, 9}},
      {"purse without servers", true, true, 0, false, false, false, {2, 3, 5, 4, 1, 8, 9}},
      {"purse of a blocked card", true, true, 0, false, true, true, {2, 3, 5, 4, 1, 8, 9}},
      {"purse, mask 3F", true, true, 0x3F, false, true, false, {6, 7, 9}},
      {"check, mask 3F", true, false, 0x3F, false, true, false, {6, 7, 9}},
      {"purse, mask 3F, no servers", true, true, 0x3F, false, false, false, {9}},
      {"purse, mask 3F, shift", true, true, 0x3F, true, true, false, {6, 7, 2, 3, 5, 4, 1, 8, 9}},
      {"shift never adds account items to a blocked card",
       true,
       true,
       0x3F,
       true,
       true,
       true,
       {2, 3, 5, 4, 1, 8, 9}},
      // One bit per item: payments 01, loadings 02, PIN 04, limits 08, parameters 10, card 20.
      {"mask 01", true, true, 0x01, false, false, false, {3, 5, 4, 1, 8, 9}},
      {"mask 02", true, true, 0x02, false, false, false, {2, 5, 4, 1, 8, 9}},
      {"mask 04", true, true, 0x04, false, false, false, {2, 3, 4, 1, 8, 9}},
      {"mask 08", true, true, 0x08, false, false, false, {2, 3, 5, 1, 8, 9}},
      {"mask 10", true, true, 0x10, false, false, false, {2, 3, 5, 4, 8, 9}},
      {"mask 20", true, true, 0x20, false, false, false, {2, 3, 5, 4, 1, 9}},
  };
  for (const MenuCase& c : table) {
    SCOPED_TRACE(c.name);
    const MenuOptions options{c.mask, c.extended, c.servers, c.blocked};
    EXPECT_EQ(Codes(BuildOperationMenu(Instrument(c.chosen, c.purse), options)), c.codes);
  }
}

TEST(OperationMenu, TextsInBothLanguages) {
  const MenuOptions all{0, false, true, false};
  struct Case {
    bool russian, chosen, purse;
    std::string list;
  };
  const std::vector<Case> table = {
      {true, false, false, "Просмотр общей информации о карте,Выбор инструмента"},
      {false, false, false, "Перегляд загальної інформації про картку,Вибір інструменту"},
      {true, true, true,
       "Запрос остатка счета кошелька,Загрузка кошелька со счета на карту,"
       "Просмотр журнала платежей кошельком,Просмотр журнала загрузок кошелька,"
       "Смена ПИН-кода кошелька,Просмотр лимитов кошелька,Просмотр параметров кошелька,"
       "Просмотр общей информации о карте,Выбор другого инструмента"},
      {false, true, false,
       "Запит залишку рахунку чеку,Завантаження чеку з рахунку на картку,"
       "Перегляд журналу платежів чеком,Перегляд журналу завантажень чеку,"
       "Зміна ПІН-коду чеку,Перегляд лімітів чеку,Перегляд параметрів чеку,"
       "Перегляд загальної інформації про картку,Вибір іншого інструменту"},
  };
  for (const Case& c : table) {
    UiRussian = c.russian;
    const std::vector<MenuItem> items = BuildOperationMenu(Instrument(c.chosen, c.purse), all);
    EXPECT_EQ(Cp1251ToUtf8(MenuItemList(items)), c.list);
  }
}

TEST(OperationMenu, CodesOnePerItemInOrder) {
  const std::vector<MenuItem> items =
      BuildOperationMenu(Instrument(true, false), MenuOptions{0x3F, false, true, false});
  EXPECT_EQ(MenuCodesOf(items), std::string("\x06\x07\x09"));
}

}  // namespace
}  // namespace rudiv
