#pragma once
// Small records and helpers shared by the display tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "card/CardRecords.h"
#include "common/CardDates.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "view/ScreenModel.h"

namespace rudiv::viewtest {

// Expected texts are written in UTF-8; the display works in cp1251.
inline std::string U(std::string_view utf8) {
  return Utf8ToCp1251(utf8);
}

// US dollar: code 840, two decimals.
inline constexpr std::string_view kDollar{"\x08\x40\x02", 3};

struct InstrumentSpec {
  bool purse = true;
  bool fromAccount = false;
  std::string_view currency = kHryvniaCurrency;
  std::uint32_t balance = 0;
  std::uint8_t pinFlags = 0;
  bool chosen = true;
};

inline TInstrument MakeInstrument(const InstrumentSpec& spec) {
  TInstrument record{};
  record.IsPurse = spec.purse ? 1 : 0;
  record.FromAccount = spec.fromAccount ? 1 : 0;
  SetFieldText(record.Currency, spec.currency);
  SetFieldValue(record.Balance, spec.balance);
  SetFieldBytes(record.Expiry, std::string_view("\x09\x12\x31", 3));  // 31.12.2005
  record.PinFlags = spec.pinFlags;
  record.Chosen = spec.chosen ? 1 : 0;
  return record;
}

// Runs a test body in Russian or Ukrainian and puts Ukrainian back afterwards.
class LanguageTest : public ::testing::Test {
 protected:
  void TearDown() override { UiRussian = false; }
  static void UseRussian(bool russian) { UiRussian = russian; }
};

// The pieces of a cell as they would be written back: joined by CR, alert pieces marked "!".
inline std::string CellText(const ScreenModel& screen, std::size_t row, std::size_t column) {
  std::string text;
  const TableCell& cell = screen.table->rows.at(row).cells.at(column);
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (i > 0) text += '\r';
    if (cell[i].alert) text += '!';
    text += cell[i].text;
  }
  return text;
}

using TableTexts = std::vector<std::vector<std::string>>;

// Every cell of the table as CellText gives it, row by row.
inline TableTexts TextsOf(const ScreenModel& screen) {
  TableTexts texts;
  for (std::size_t r = 0; r < screen.table->rows.size(); ++r) {
    texts.emplace_back();
    for (std::size_t c = 0; c < screen.table->rows[r].cells.size(); ++c) {
      texts.back().push_back(CellText(screen, r, c));
    }
  }
  return texts;
}

}  // namespace rudiv::viewtest
