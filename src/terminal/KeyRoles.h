#pragma once
// Which keys of the terminal are enabled in a screen state, what the two main keys mean there
// and what they say. A pure function of the state, so every front end shows the same keys.
#include <cstddef>
#include <cstdint>

#include "common/ShortText.h"

namespace rudiv {

// The roles are the tags the keys keep.
enum class SelectRole : std::uint8_t { Accept = 0, Choose = 1 };
enum class CancelRole : std::uint8_t { Back = 0, Refuse = 1, Exit = 2 };

inline constexpr int kNoPicture = -1;

struct SelectKey {
  bool enabled = false;
  SelectRole role = SelectRole::Accept;
};

struct CancelKey {
  bool enabled = false;
  CancelRole role = CancelRole::Exit;
};

struct TerminalKeys {
  SelectKey select;
  CancelKey cancel;
  bool upDown = false;     // btUp and btDn
  bool digits = false;     // btNum0 .. btNum9
  bool backspace = false;  // btBkSpace
  bool extMenuVisible = false;
  int extMenuPicture = 8;  // 9 while the extended menu is on
  bool nextInstrumentVisible = false;
  bool settingsMenu = false;  // the menu item that opens the settings dialog
};

// What the keys depend on besides the screen state.
struct KeyInputs {
  int listRows = 0;             // data rows of the shown list table
  bool textScrollable = false;  // the shown text box can scroll
  std::size_t pinDigits = 0;    // digits in the PIN field
  std::uint32_t amount = 0;     // value of the amount field
  std::uint8_t serverFlags = 0;
  std::int32_t extMenuMask = 0;
  bool extendedMenu = false;
  std::size_t instrumentCount = 0;
  bool compact = false;  // keypad folded away
};

inline constexpr std::size_t kMinPinDigits = 4;
inline constexpr std::size_t kMaxPinDigits = 8;
inline constexpr std::uint32_t kAmountDigitLimit = 100000;

// The keys of a screen state. A disabled main key keeps the role it had (previous), and with it
// its caption.
TerminalKeys ComputeKeys(std::uint8_t screenState, const KeyInputs& inputs,
                         const TerminalKeys& previous);

// Captions in the current language.
ShortText SelectCaption(SelectRole role);
ShortText CancelCaption(CancelRole role);
ShortText BackspaceCaption();
// Picture index of the window's image list; kNoPicture for Exit.
int SelectPicture(SelectRole role);
int CancelPicture(CancelRole role);
inline constexpr int kBackspacePicture = 2;

}  // namespace rudiv
