// Waiting, messages, keys and the countdown of the terminal, without a card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TerminalRig.h"
#include "common/Cp1251.h"
#include "common/Texts.h"

namespace rudiv::testing {
namespace {

using namespace script;

// A three-byte currency field other than kHryvniaCurrency, used for the third instrument only.
const std::string kUsd("\x08\x40\x02", 3);

class TerminalTest : public ::testing::Test {
 protected:
  // UiRussian is a global, so it is reset for every test because several tests below switch it to
  // Ukrainian.
  TerminalTest()
      : settings(DataFoldersIn(folder.Path(), "rudiv-terminal"), 1), t(client, settings) {
    UiRussian = true;
  }

  // The card's instruments: a hryvnia purse, a hryvnia check, a check in dollars.
  void GiveInstruments() {
    // The first argument marks the purse. The last argument is the instrument id that
    // NextInstrumentGoesRoundTheList reads back: 1, 2, 3.
    t.State().InstrumentList = {MakeInstrument(true, kHryvniaCurrency, 1),
                                MakeInstrument(false, kHryvniaCurrency, 2),
                                MakeInstrument(false, kUsd, 3)};
  }
  void ChooseInstrument(std::size_t index) {
    // at() throws on a bad index. Chosen = 1 marks the copy as the selected instrument.
    t.State().CurrentInstrument = t.State().InstrumentList.at(index);
    t.State().CurrentInstrument.Chosen = 1;
  }
  // Returns an empty string before any screen has been drawn, so comparisons don't touch an empty
  // vector.
  std::string LastScreen() const { return t.Screens().empty() ? "" : t.Screens().back().text; }

  // Members are built in declaration order, so folder must come before settings, which uses its
  // path, and client and settings before t.
  TempFolder folder;
  TClient client;
  TInit settings;
  ScriptedTerminal t;
};

// ShowError takes the Russian caption, Ukrainian caption, Ukrainian text and Russian text, in that
// order. The screen must pick the pair that matches UiRussian.
TEST_F(TerminalTest, ShowErrorTakesTheUkrainianTextBeforeTheRussian) {
  struct Case {
    bool russian;
    std::string screen;
  };
  for (const Case& c :
       {Case{true, "Заголовок\nТекст\n"}, Case{false, "Заголовок укр\nТекст укр\n"}}) {
    UiRussian = c.russian;
    // A script step so the error's wait has something to consume.
    t.Then(Idle(1));
    t.ShowError(Utf8ToCp1251("Заголовок"), Utf8ToCp1251("Заголовок укр"), Utf8ToCp1251("Текст укр"),
                Utf8ToCp1251("Текст"));
    EXPECT_EQ(t.State().ScreenState, kStateError);
    EXPECT_EQ(LastScreen(), c.screen);
  }
}

// The error first pauses 1000 ms with Select disabled. It then waits up to 8 s for a key and, with
// none scripted, ends in Cancel, so the elapsed time falls between 9000 and 9200 ms. Select is
// enabled again afterwards.
TEST_F(TerminalTest, ShowErrorIgnoresKeysForASecondThenWaitsEightSeconds) {
  t.Then(Idle(1000));
  const std::int64_t start = t.NowMs();
  t.ShowError(Bilingual("Ошибка", "Помилка"), Bilingual("Текст", "Текст"));
  const std::string log = t.LogText();
  EXPECT_NE(log.find("pause 1000 ms, Select disabled"), std::string::npos) << log;
  EXPECT_EQ(t.State().EventCode, kEventCancel);
  EXPECT_TRUE(t.Keys().select.enabled);
  EXPECT_GE(t.NowMs() - start, 9000);
  EXPECT_LE(t.NowMs() - start, 9200);
}

// Without a key, info ends after about 2 s and a result after about 8 s, both with Cancel. A
// scripted Select ends either one with Select at exactly 300 ms elapsed.
TEST_F(TerminalTest, MessagesEndEarlyOnAKeyOrAfterTheirTime) {
  struct Case {
    const char* name;
    bool select;  // Select on the third message
    bool result;  // ShowResult, else ShowInfo
    std::uint8_t event;
    std::int64_t atLeast, atMost;
  };
  const std::vector<Case> table = {
      {"info runs out", false, false, kEventCancel, 2000, 2200},
      {"info accepted", true, false, kEventSelect, 300, 300},
      {"result runs out", false, true, kEventCancel, 8000, 8200},
      {"result accepted", true, true, kEventSelect, 300, 300},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    // A new terminal per case, so the script and clock of earlier cases do not carry over.
    ScriptedTerminal fresh(client, settings);
    if (c.select) fresh.Then({Idle(2), Select()});
    fresh.Then(Idle(1000));
    const std::int64_t start = fresh.NowMs();
    if (c.result) {
      fresh.ShowResult(Utf8ToCp1251("Готово"), Utf8ToCp1251("Готово"), true);
    } else {
      fresh.ShowInfo(Bilingual("Инфо", "Інфо"));
    }
    EXPECT_EQ(fresh.State().EventCode, c.event);
    EXPECT_EQ(fresh.State().ScreenState, kStateInfo);
    EXPECT_GE(fresh.NowMs() - start, c.atLeast);
    EXPECT_LE(fresh.NowMs() - start, c.atMost);
    // Every wait forgets that an operation was done.
    EXPECT_FALSE(fresh.State().OperationDone);
  }
}

// A card removed during the result wait ends it. The end is Leave with ExitRequested when
// ExitAfterOperationExtractCard is set, and Cancel otherwise.
TEST_F(TerminalTest, CardRemovalAfterADoneOperationLeavesWhenTheSettingsSaySo) {
  for (bool exitAfter : {false, true}) {
    SCOPED_TRACE(exitAfter);
    settings.SetExitAfterOperationExtractCard(exitAfter);
    ScriptedTerminal fresh(client, settings);
    fresh.Then(
        {Idle(2), Do([](ScriptedTerminal& s) { s.State().CardRemoved = true; }), Idle(1000)});
    fresh.ShowResult(Utf8ToCp1251("Готово"), Utf8ToCp1251("Готово"), true);
    EXPECT_EQ(fresh.State().ExitRequested, exitAfter);
    EXPECT_EQ(fresh.State().EventCode, exitAfter ? kEventLeave : kEventCancel);
  }
}

// While EventCode holds a removal or reader-change event, Select on an info screen and Cancel on
// the PIN choice leave that event in place.
TEST_F(TerminalTest, SelectWhileTheCardIsReportedRemovedLeavesTheRemoval) {
  t.ShowState(kStateInfo);
  for (std::uint8_t held : {kEventCardRemoved, kEventReaderChanged}) {
    t.State().EventCode = held;
    t.PressSelect();
    EXPECT_EQ(t.State().EventCode, held);
  }
  t.ShowState(kStatePinChoice);
  t.State().EventCode = kEventCardRemoved;
  t.PressCancel();
  EXPECT_EQ(t.State().EventCode, kEventCardRemoved);
}

// In the first choice and the menu, the Escape key sets no event, while the Cancel button leaves
// with ExitRequested. In instrument choice, Escape cancels.
TEST_F(TerminalTest, EscapeInTheFirstChoiceAndTheMenuDoesNothingExitKeyLeaves) {
  GiveInstruments();
  ChooseInstrument(0);
  for (std::uint8_t state : {kStateFirstChoice, kStateMenu}) {
    SCOPED_TRACE(int(state));
    // Reset because the previous iteration's Cancel set it.
    t.State().ExitRequested = false;
    t.ShowState(state);
    t.State().EventCode = kEventNone;
    t.KeyEscape(true);
    EXPECT_EQ(t.State().EventCode, kEventNone);
    EXPECT_FALSE(t.State().ExitRequested);
    t.PressCancel();
    EXPECT_EQ(t.State().EventCode, kEventLeave);
    EXPECT_TRUE(t.State().ExitRequested);
  }
  t.ShowState(kStateChooseInstrument);
  t.State().EventCode = kEventNone;
  t.KeyEscape(true);
  EXPECT_EQ(t.State().EventCode, kEventCancel);
}

TEST_F(TerminalTest, PinEntryKeys) {
  GiveInstruments();
  ChooseInstrument(0);
  t.ShowState(kStatePinEntry);
  // No digit: Esc refuses.
  t.KeyEscape(false);
  EXPECT_EQ(t.State().EventCode, kEventCancel);
  // One digit: Esc does nothing, Back-space removes it.
  t.State().EventCode = kEventNone;
  t.KeyDigit('7');
  t.KeyEscape(false);
  EXPECT_EQ(t.State().EventCode, kEventNone);
  // Back-space is enabled only while the field holds a digit.
  EXPECT_TRUE(t.Keys().backspace);
  t.KeyBackspace();
  EXPECT_TRUE(PinFieldText(t.Pin()).empty());
  EXPECT_FALSE(t.Keys().backspace);
  // Enter accepts only from the fourth digit; digits stop at the eighth.
  t.KeyDigit('1');
  t.KeyDigit('2');
  t.KeyDigit('3');
  // Three digits are too few, so Enter sets no event.
  t.KeyEnter(false);
  EXPECT_EQ(t.State().EventCode, kEventNone);
  // The on-screen digit that makes four digits also enables Select.
  t.PressDigit('4');
  EXPECT_TRUE(t.Keys().select.enabled);
  t.KeyEnter(false);
  EXPECT_EQ(t.State().EventCode, kEventSelect);
  // Six more digits are offered, but only four fit. The 9 and 0 are dropped at eight digits, and
  // digit entry is then disabled.
  for (char digit : std::string("567890")) t.PressDigit(digit);
  EXPECT_EQ(PinFieldText(t.Pin()), "12345678");
  EXPECT_FALSE(t.Keys().digits);
  EXPECT_EQ(Cp1251ToUtf8(t.Pin().shown), "********");
  // The screen shows only asterisks, never the typed digits.
  EXPECT_EQ(LastScreen().find("1234"), std::string::npos);
}

// The typed PIN goes once the flow has taken it, and with the screen that showed it (the card
// pulled out on the PIN screen included): it must not wait in memory for the next PIN screen.
TEST_F(TerminalTest, TypedPinIsWipedAfterUseAndWhenTheScreenGoes) {
  // For each way of leaving, the test checks more than the field's length. It reads the digit
  // buffer up to its capacity and expects none of the typed digits to remain there.
  GiveInstruments();
  ChooseInstrument(0);
  struct Case {
    const char* name;
    void (*leave)(ScriptedTerminal& t);
  };
  const Case cases[] = {
      {"taken by the flow", [](ScriptedTerminal& terminal) { terminal.WipePinField(); }},
      {"another screen", [](ScriptedTerminal& terminal) { terminal.ShowState(kStateBusy); }},
      {"card pulled out", [](ScriptedTerminal& terminal) { terminal.ShowState(kStateInsertCard); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.ShowState(kStatePinEntry);
    for (char digit : std::string("2468")) t.KeyDigit(digit);
    ASSERT_EQ(PinFieldText(t.Pin()), "2468");
    c.leave(t);
    EXPECT_EQ(PinFieldText(t.Pin()), "");
    EXPECT_EQ(t.Pin().shown, "");
    // Reads the whole capacity, including bytes past the current size, to catch digits that were
    // only cut off rather than overwritten.
    const std::string buffer(t.Pin().digits.data(), t.Pin().digits.capacity());
    EXPECT_EQ(buffer.find_first_of("2468"), std::string::npos);
    // Leaves the PIN screen, so the next case enters PIN entry afresh.
    t.ShowState(kStateMenu);
  }
}

TEST_F(TerminalTest, LoadAmountKeys) {
  GiveInstruments();
  ChooseInstrument(0);
  // The limit is set above 100000, so the stop at 100000 below does not come from it.
  t.State().LoadLimit = 300000;
  t.ShowState(kStateLoadAmount);
  EXPECT_FALSE(t.Keys().select.enabled);
  t.KeyDigit('5');
  // The value counts hundredths, so the digit 5 shows as 0,05.
  EXPECT_EQ(Cp1251ToUtf8(t.Amount().shown), "0,05 грн");
  // With an amount, Esc does nothing; Back-space takes the digit away, then Esc refuses.
  t.KeyEscape(false);
  EXPECT_EQ(t.State().EventCode, kEventNone);
  t.KeyBackspace();
  EXPECT_FALSE(t.Keys().select.enabled);
  t.KeyEscape(false);
  EXPECT_EQ(t.State().EventCode, kEventCancel);
  // Digits stop once the value reaches 100000.
  for (char digit : std::string("1000009")) t.PressDigit(digit);
  EXPECT_EQ(AmountFieldValue(t.Amount()), 100000);
  EXPECT_FALSE(t.Keys().digits);
}

TEST_F(TerminalTest, FoldedKeypadTakesNoOnScreenDigits) {
  GiveInstruments();
  ChooseInstrument(0);
  t.ShowState(kStatePinEntry);
  // With the keypad folded, on-screen digits are ignored. Unfolding it restores them.
  t.ToggleCompact();
  t.PressDigit('1');
  EXPECT_TRUE(PinFieldText(t.Pin()).empty());
  t.ToggleCompact();
  t.PressDigit('1');
  EXPECT_EQ(PinFieldText(t.Pin()), "1");
}

// A language switch does not redraw the error, which stays in Russian. The next screen comes in
// Ukrainian.
TEST_F(TerminalTest, LanguageSwitchRedrawsAnErrorInItsFirstLanguage) {
  t.Then(Idle(20));
  t.ShowError(Bilingual("Ошибка", "Помилка"), Bilingual("Текст", "Текст укр"));
  const std::string shown = LastScreen();
  EXPECT_EQ(shown, "Ошибка\nТекст\n");
  t.SetLanguage(false);
  EXPECT_EQ(LastScreen(), shown);
  t.ShowState(kStateInsertCard);
  EXPECT_EQ(LastScreen(), "Вставте картку...\n");
}

TEST_F(TerminalTest, NextInstrumentGoesRoundTheList) {
  GiveInstruments();
  ChooseInstrument(0);
  t.ShowState(kStateMenu);
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 4; ++i) {
    t.PressNextInstrument();
    seen.push_back(FieldValue(t.State().CurrentInstrument.InstrumentId));
    EXPECT_EQ(t.State().CurrentInstrument.Chosen, 1);
  }
  // Starting from id 1, each press moves to the next instrument and wraps after the last, giving
  // 2, 3, 1, 2. The menu title and panel follow the last choice, the hryvnia check.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 3, 1, 2}));
  EXPECT_NE(LastScreen().find("Выбор операции с чеком (гривна)"), std::string::npos)
      << LastScreen();
  EXPECT_NE(t.PanelText().find("Инструмент:  чек"), std::string::npos) << t.PanelText();

  // An instrument that is not in the list stays.
  t.State().CurrentInstrument = MakeInstrument(true, kUsd, 99);
  t.State().CurrentInstrument.Chosen = 1;
  t.PressNextInstrument();
  EXPECT_EQ(FieldValue(t.State().CurrentInstrument.InstrumentId), 99u);
}

TEST_F(TerminalTest, ShiftAndTheExtendedMenuKeyShowHiddenItems) {
  GiveInstruments();
  ChooseInstrument(1);
  // With this extended-menu setting, holding Shift shows 7 rows instead of 1 and releasing it
  // hides them again. The extended-menu key keeps them shown.
  settings.SetExtMenu(0x3F);
  t.ShowState(kStateMenu);
  EXPECT_EQ(ViewListRows(t.Screen()), 1);  // servers none: only the instrument choice
  t.KeyShift(true);
  EXPECT_EQ(ViewListRows(t.Screen()), 7);
  t.KeyShift(false);
  EXPECT_EQ(ViewListRows(t.Screen()), 1);
  t.PressExtMenu();
  EXPECT_TRUE(t.State().ExtendedMenu);
  EXPECT_EQ(ViewListRows(t.Screen()), 7);
  EXPECT_EQ(t.Keys().extMenuPicture, 9);

  // With the setting at 0, Shift does not turn the extended menu on.
  settings.SetExtMenu(0);
  t.State().ExtendedMenu = false;
  t.KeyShift(true);
  EXPECT_FALSE(t.State().ExtendedMenu);
}

TEST_F(TerminalTest, ClosingTheWindow) {
  struct Case {
    std::uint8_t state;
    bool closes, leaves;
  };
  // States are given as raw numbers. 1 to 3 close at once. 8, 13 and 15 do not close but request
  // leaving with Leave. 4, 16 and 0 do neither.
  for (const Case& c : {Case{1, true, false}, Case{2, true, false}, Case{3, true, false},
                        Case{4, false, false}, Case{8, false, true}, Case{13, false, true},
                        Case{15, false, true}, Case{16, false, false}, Case{0, false, false}}) {
    SCOPED_TRACE(int(c.state));
    ScriptedTerminal fresh(client, settings);
    fresh.State().ScreenState = c.state;
    EXPECT_EQ(fresh.RequestClose(), c.closes);
    EXPECT_EQ(fresh.Ending(), c.closes);
    EXPECT_EQ(fresh.State().ExitRequested, c.leaves);
    EXPECT_EQ(fresh.State().EventCode, c.leaves ? kEventLeave : kEventNone);
  }
}

// The remove-card state is always set. The screen is skipped and the terminal ends at once only
// when exit is requested and the reminder setting is off.
TEST_F(TerminalTest, RemoveCardEndsAtOnceOnlyWhenLeavingWithoutReminder) {
  struct Case {
    bool exitRequested, remind, ends;
  };
  for (const Case& c : {Case{false, false, false}, Case{false, true, false},
                        Case{true, true, false}, Case{true, false, true}}) {
    settings.SetRemindExtractCard(c.remind);
    ScriptedTerminal fresh(client, settings);
    fresh.State().ScreenState = kStateMenu;
    fresh.State().ExitRequested = c.exitRequested;
    fresh.GoRemoveCard();
    EXPECT_EQ(fresh.Ending(), c.ends);
    EXPECT_EQ(fresh.State().ScreenState, kStateRemoveCard);
    EXPECT_EQ(fresh.Screens().empty(), c.ends);
  }
}

// An order file handed over during a wait moves to PendingOrderFile and the handed-over name is
// cleared. The wait itself posts no event.
TEST_F(TerminalTest, HandedOverOrderBecomesPendingAndEndsTheWait) {
  t.ShowState(kStateMenu);
  t.Then({Idle(2), Do([](ScriptedTerminal& s) { s.State().HandedOverOrderFile = "order.rudiv"; }),
          Idle(100)});
  t.WaitEvent(0);
  EXPECT_EQ(t.State().PendingOrderFile, "order.rudiv");
  EXPECT_TRUE(t.State().HandedOverOrderFile.empty());
  EXPECT_EQ(t.State().EventCode, kEventNone);
}

TEST_F(TerminalTest, CountdownRunsOutWithTimeOver) {
  // A negative timeout starts no countdown.
  t.State().OperationTimeout = -1;
  t.StartCountdown();
  EXPECT_FALSE(t.State().Countdown.running);

  // With 2 s the ticks read 00:01, then 00:00 with no event yet. The third tick shows time over,
  // posts TimeOver and stops the countdown. At 00:01, 1 of 2 seconds is left, which the log shows
  // as 50%.
  t.State().OperationTimeout = 2;
  t.StartCountdown();
  EXPECT_TRUE(t.CountdownVisible());
  t.CountdownTick(1000);
  EXPECT_EQ(t.CountdownText(), "Осталось времени 00:01");
  t.CountdownTick(1000);
  EXPECT_EQ(t.CountdownText(), "Осталось времени 00:00");
  EXPECT_EQ(t.State().EventCode, kEventNone);
  t.CountdownTick(1000);
  EXPECT_EQ(t.CountdownText(), "Время истекло");
  EXPECT_EQ(t.State().EventCode, kEventTimeOver);
  EXPECT_FALSE(t.State().Countdown.running);
  EXPECT_NE(t.LogText().find("countdown Осталось времени 00:01 50%"), std::string::npos);
  t.StopCountdown();
  EXPECT_FALSE(t.CountdownVisible());
}

// ErrorBox returns its condition and shows a box only when it is true. The caption follows the UI
// language, and no box stays open afterwards.
TEST_F(TerminalTest, ErrorBoxOnlyWhenTheConditionHolds) {
  EXPECT_FALSE(t.ErrorBox(false, Utf8ToCp1251("нет")));
  EXPECT_TRUE(t.Boxes().empty());
  UiRussian = false;
  EXPECT_TRUE(t.ErrorBox(true, Utf8ToCp1251("так")));
  ASSERT_EQ(t.Boxes().size(), 1u);
  EXPECT_EQ(t.Boxes()[0].caption, "Помилка");
  EXPECT_EQ(t.Boxes()[0].text, "так");
  EXPECT_EQ(t.Boxes()[0].icon, kIconError);
  EXPECT_EQ(t.Boxes()[0].buttons, ButtonSet::Ok);
  EXPECT_FALSE(t.MessageBoxOpen());
}

TEST_F(TerminalTest, SettingsWithAnotherReader) {
  t.ShowState(kStateInsertCard);
  t.SettingsOpened();
  EXPECT_TRUE(t.State().SettingsOpen);
  // Closing settings with both flags set marks the reader as changed, posts ReaderChanged and
  // moves to the no-reader screen.
  t.SettingsClosed(true, true);
  EXPECT_FALSE(t.State().SettingsOpen);
  EXPECT_TRUE(t.State().ReaderChanged);
  EXPECT_EQ(t.State().EventCode, kEventReaderChanged);
  EXPECT_EQ(t.State().ScreenState, kStateNoReader);
}

TEST_F(TerminalTest, TransportHooksCancelOnRefuse) {
  TransportHooks hooks = t.MakeTransportHooks();
  t.Then({Idle(1), Cancel(), Idle(100)});
  t.ShowState(kStateFetchDocument);
  t.State().EventCode = kEventCancel;
  // Starting the wait clears the Cancel left from before, so only a new Cancel counts.
  hooks.waitStarted();
  EXPECT_EQ(t.State().EventCode, kEventNone);
  // The first idle call comes before the scripted Cancel. By the second call the Cancel has run
  // and idle returns true.
  EXPECT_FALSE(hooks.idle());
  EXPECT_TRUE(hooks.idle());
  hooks.showProgress(Utf8ToCp1251("Подключение к серверу (Банк)..."));
  EXPECT_EQ(LastScreen(), "Подключение к серверу (Банк)...\n");
}

}  // namespace
}  // namespace rudiv::testing
