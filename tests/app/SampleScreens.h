#pragma once
// Screen models of every kind, built by the real screen functions from made-up card data, for
// the display tests and the picture tool.
#include <string>
#include <vector>

#include "card/CardRecords.h"
#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv::gui::samples {

struct SampleScreen {
  std::string name;
  ScreenModel screen;
  PinField pin;
  AmountField amount;
};

TInstrument Purse(std::uint32_t balance, bool chosen = true);
TInstrument Check(std::uint32_t balance, bool chosen = true);
// n instruments, purses and checks taking turns, every fifth in US dollars.
InstrumentRecords InstrumentList(int n);
JournalRecords Journal();
// An order text that wraps into about `lines` lines at 60 characters.
std::string OrderText(int lines);
std::vector<std::string> MenuItems(int n);

ScreenModel Menu(int items);
ScreenModel InstrumentTable(int instruments, bool instrumental);
ScreenModel CardInfo();
ScreenModel JournalScreen();
ScreenModel Confirmation(int lines);

// One of each kind, in the current language.
std::vector<SampleScreen> AllScreens();
StatusLineModel Status();

}  // namespace rudiv::gui::samples
