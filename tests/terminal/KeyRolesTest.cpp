// Key roles of every screen state, the event code rules and the duration texts.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/Cp1251.h"
#include "common/Texts.h"
#include "terminal/KeyRoles.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalState.h"

namespace rudiv {
namespace {

struct StateKeys {
  std::uint8_t state;
  std::optional<SelectRole> select;  // nullopt: disabled
  std::optional<CancelRole> cancel;
  bool settingsMenu;
};

// Keys with a list of two rows and a PIN of four digits, an amount of 1: every main key that
// the state can enable is enabled.
TEST(KeyRoles, MainKeysOfEveryState) {
  using S = SelectRole;
  using C = CancelRole;
  const std::vector<StateKeys> table = {
      {0, std::nullopt, std::nullopt, false}, {1, std::nullopt, C::Exit, true},
      {2, std::nullopt, C::Exit, true},       {3, std::nullopt, C::Exit, true},
      {4, S::Accept, std::nullopt, false},    {5, S::Accept, std::nullopt, false},
      {7, std::nullopt, C::Refuse, false},    {8, S::Choose, C::Exit, true},
      {9, S::Choose, C::Back, true},          {10, S::Choose, C::Exit, true},
      {11, std::nullopt, C::Back, true},      {12, std::nullopt, C::Back, true},
      {13, std::nullopt, C::Back, true},      {14, std::nullopt, C::Back, true},
      {15, S::Choose, C::Back, true},         {16, S::Accept, C::Refuse, false},
      {17, S::Accept, C::Refuse, false},      {18, S::Choose, C::Refuse, false},
      {19, S::Accept, C::Refuse, false},      {20, S::Accept, C::Refuse, false},
  };
  KeyInputs in;
  in.listRows = 2;
  in.pinDigits = 4;
  in.amount = 1;
  for (const StateKeys& row : table) {
    SCOPED_TRACE("state " + std::to_string(row.state));
    const TerminalKeys keys = ComputeKeys(row.state, in, TerminalKeys{});
    EXPECT_EQ(keys.select.enabled, row.select.has_value());
    if (row.select) {
      EXPECT_EQ(keys.select.role, *row.select);
    }
    EXPECT_EQ(keys.cancel.enabled, row.cancel.has_value());
    if (row.cancel) {
      EXPECT_EQ(keys.cancel.role, *row.cancel);
    }
    EXPECT_EQ(keys.settingsMenu, row.settingsMenu);
  }
}

TEST(KeyRoles, DisabledKeyKeepsItsRoleAndCaption) {
  TerminalKeys previous;
  previous.select = {true, SelectRole::Choose};
  previous.cancel = {true, CancelRole::Back};
  const TerminalKeys keys = ComputeKeys(kStateInfo, KeyInputs{}, previous);
  EXPECT_TRUE(keys.select.enabled);
  EXPECT_EQ(keys.select.role, SelectRole::Accept);
  EXPECT_FALSE(keys.cancel.enabled);
  EXPECT_EQ(keys.cancel.role, CancelRole::Back);
}

struct FieldCase {
  std::uint8_t state;
  std::size_t pinDigits;
  std::uint32_t amount;
  std::uint8_t serverFlags;
  bool select, digits, backspace;
};

TEST(KeyRoles, PinAndAmountFields) {
  const std::vector<FieldCase> table = {
      // PIN entry: Select from the fourth digit, digits up to the eighth, Back-space from one.
      {kStatePinEntry, 0, 0, 0, false, true, false},
      {kStatePinEntry, 1, 0, 0, false, true, true},
      {kStatePinEntry, 3, 0, 0, false, true, true},
      {kStatePinEntry, 4, 0, 0, true, true, true},
      {kStatePinEntry, 7, 0, 0, true, true, true},
      {kStatePinEntry, 8, 0, 0, true, false, true},
      {kStatePinChange, 3, 0, 0, false, true, true},
      {kStatePinChange, 8, 0, 0, true, false, true},
      // Amount: Select above 0 or when the server accepts 0; digits below 100000.
      {kStateLoadAmount, 0, 0, 0, false, true, false},
      {kStateLoadAmount, 0, 0, 0x02, true, true, false},
      {kStateLoadAmount, 0, 0, 0x01, false, true, false},
      {kStateLoadAmount, 0, 1, 0, true, true, true},
      {kStateLoadAmount, 0, 99999, 0, true, true, true},
      {kStateLoadAmount, 0, 100000, 0, true, false, true},
      // Elsewhere the keypad is off whatever the fields hold.
      {kStateMenu, 4, 1, 0, true, false, false},
  };
  for (const FieldCase& c : table) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " pin " + std::to_string(c.pinDigits) +
                 " amount " + std::to_string(c.amount));
    KeyInputs in;
    in.pinDigits = c.pinDigits;
    in.amount = c.amount;
    in.serverFlags = c.serverFlags;
    const TerminalKeys keys = ComputeKeys(c.state, in, TerminalKeys{});
    EXPECT_EQ(keys.select.enabled, c.select);
    EXPECT_EQ(keys.digits, c.digits);
    EXPECT_EQ(keys.backspace, c.backspace);
  }
}

TEST(KeyRoles, UpDownFollowTheListAndTheText) {
  KeyInputs one;
  one.listRows = 1;
  KeyInputs two;
  two.listRows = 2;
  for (std::uint8_t state : {8, 9, 10, 11, 12, 13, 14, 15, 18}) {
    SCOPED_TRACE(state);
    EXPECT_FALSE(ComputeKeys(state, one, {}).upDown);
    EXPECT_TRUE(ComputeKeys(state, two, {}).upDown);
  }
  for (std::uint8_t state : {4, 5, 16, 17, 19, 20})
    EXPECT_FALSE(ComputeKeys(state, two, {}).upDown);

  KeyInputs text;
  text.textScrollable = true;
  EXPECT_TRUE(ComputeKeys(kStateConfirmPayment, text, {}).upDown);
  EXPECT_FALSE(ComputeKeys(kStateMenu, text, {}).upDown);
}

TEST(KeyRoles, FoldedKeypadDisablesDigitsBackspaceAndLists) {
  for (std::uint8_t state = 0; state <= kLastScreenState; ++state) {
    SCOPED_TRACE(state);
    KeyInputs in;
    in.compact = true;
    in.listRows = 5;
    in.textScrollable = true;
    in.pinDigits = 4;
    in.amount = 5;
    const TerminalKeys keys = ComputeKeys(state, in, {});
    EXPECT_FALSE(keys.digits);
    EXPECT_FALSE(keys.backspace);
    EXPECT_FALSE(keys.upDown);
  }
}

TEST(KeyRoles, ExtendedMenuAndNextInstrumentKeysOnlyInTheMenu) {
  KeyInputs in;
  in.extMenuMask = 0x3F;
  in.instrumentCount = 2;
  for (std::uint8_t state = 0; state <= kLastScreenState; ++state) {
    const TerminalKeys keys = ComputeKeys(state, in, {});
    EXPECT_EQ(keys.extMenuVisible, state == kStateMenu) << int(state);
    EXPECT_EQ(keys.nextInstrumentVisible, state == kStateMenu) << int(state);
  }
  in.extMenuMask = 0;
  in.instrumentCount = 1;
  EXPECT_FALSE(ComputeKeys(kStateMenu, in, {}).extMenuVisible);
  EXPECT_FALSE(ComputeKeys(kStateMenu, in, {}).nextInstrumentVisible);
  in.extMenuMask = 1;
  EXPECT_EQ(ComputeKeys(kStateMenu, in, {}).extMenuPicture, 8);
  in.extendedMenu = true;
  EXPECT_EQ(ComputeKeys(kStateMenu, in, {}).extMenuPicture, 9);
}

TEST(KeyRoles, CaptionsAndPicturesInBothLanguages) {
  struct Case {
    bool russian;
    std::string accept, choose, back, refuse, exit, erase;
  };
  for (const Case& c : {Case{true, "Принять", "Выбрать", "Назад", "Отказ", "Выход", "Стереть"},
                        Case{false, "Гаразд", "Обрати", "Назад", "Відмова", "Вихід", "Стерти"}}) {
    UiRussian = c.russian;
    EXPECT_EQ(Cp1251ToUtf8(SelectCaption(SelectRole::Accept)), c.accept);
    EXPECT_EQ(Cp1251ToUtf8(SelectCaption(SelectRole::Choose)), c.choose);
    EXPECT_EQ(Cp1251ToUtf8(CancelCaption(CancelRole::Back)), c.back);
    EXPECT_EQ(Cp1251ToUtf8(CancelCaption(CancelRole::Refuse)), c.refuse);
    EXPECT_EQ(Cp1251ToUtf8(CancelCaption(CancelRole::Exit)), c.exit);
    EXPECT_EQ(Cp1251ToUtf8(BackspaceCaption()), c.erase);
  }
  EXPECT_EQ(SelectPicture(SelectRole::Choose), 5);
  EXPECT_EQ(CancelPicture(CancelRole::Back), 6);
  EXPECT_EQ(CancelPicture(CancelRole::Refuse), 7);
  EXPECT_EQ(CancelPicture(CancelRole::Exit), kNoPicture);
}

TEST(EventCode, SelectAndCancelNeverHideReaderChangeOrRemoval) {
  struct Case {
    std::uint8_t before, key, after;
  };
  for (const Case& c : {Case{0, 1, 1}, Case{2, 1, 1}, Case{3, 2, 2}, Case{4, 1, 4}, Case{4, 2, 4},
                        Case{5, 1, 5}, Case{5, 2, 5}, Case{6, 1, 1}}) {
    std::uint8_t code = c.before;
    SetKeyEvent(code, c.key);
    EXPECT_EQ(code, c.after) << int(c.before) << " + " << int(c.key);
  }
}

TEST(FormatDuration, MinutesBelowAnHourThenHours) {
  struct Case {
    std::int32_t seconds;
    const char* text;
  };
  for (const Case& c : {Case{0, "00:00"}, Case{5, "00:05"}, Case{59, "00:59"}, Case{60, "01:00"},
                        Case{3599, "59:59"}, Case{3600, "01:00:00"}, Case{3661, "01:01:01"},
                        Case{360000, "100:00:00"}, Case{-3, "00:00"}}) {
    EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
  }
}

TEST(AskBox, ButtonSets) {
  struct Case {
    int buttons;
    ButtonSet set;
  };
  for (const Case& c :
       {Case{0, ButtonSet::Ok}, Case{4 | 8, ButtonSet::OkCancel}, Case{1 | 2, ButtonSet::YesNo},
        Case{1 | 2 | 4 | 8, ButtonSet::OkCancel}, Case{4, ButtonSet::Ok}, Case{1, ButtonSet::Ok},
        Case{2 | 8, ButtonSet::Ok}}) {
    EXPECT_EQ(ButtonSetOf(c.buttons), c.set) << c.buttons;
  }
}

}  // namespace
}  // namespace rudiv
