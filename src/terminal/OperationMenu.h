#pragma once
// The operation menu of the card session: which operations the current instrument offers, in
// which order and with which texts.
#include <cstdint>
#include <string>
#include <vector>

#include "card/CardRecords.h"
#include "common/ShortText.h"
#include "common/Texts.h"

namespace rudiv {

struct MenuItem {
  std::uint8_t code = 0;  // OperationCode
  BilingualText text;     // every text but the last of a menu ends with its comma
};

struct MenuOptions {
  std::int32_t extMenuMask = 0;  // settings' ExtMenu: a set bit hides its item
  bool extendedMenu = false;     // Shift held or the extended-menu key on: nothing hidden
  bool hasServers = false;       // account operations need a server list
  bool cardBlocked = false;      // and a card that is not blocked
};

// The items for the current instrument (Chosen 0: no instrument selected).
std::vector<MenuItem> BuildOperationMenu(const TInstrument& current, const MenuOptions& options);

// The ExtMenu bit that hides an operation; 0 for the items that are always shown.
std::int32_t ExtMenuBitOf(std::uint8_t code);

// One byte per item: its operation code (the main window's MenuCodes).
ShortText MenuCodesOf(const std::vector<MenuItem>& items);
// The item texts of the current language, joined in order. A whole menu is longer than a short
// text, so it is not cut.
std::string MenuItemList(const std::vector<MenuItem>& items);

}  // namespace rudiv
