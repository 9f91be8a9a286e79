#include "terminal/KeyRoles.h"

#include "common/Texts.h"
#include "terminal/TerminalState.h"

namespace rudiv {

namespace {

bool IsPinState(std::uint8_t state) {
  return state == kStatePinChange || state == kStatePinEntry;
}

}  // namespace

TerminalKeys ComputeKeys(std::uint8_t state, const KeyInputs& in, const TerminalKeys& previous) {
  TerminalKeys keys;

  keys.select.role = previous.select.role;
  switch (state) {
    case kStateInfo:
    case kStateError:
    case kStateConfirmPayment:
      keys.select = {true, SelectRole::Accept};
      break;
    case kStatePinChange:
    case kStatePinEntry:
      keys.select = {in.pinDigits >= kMinPinDigits, SelectRole::Accept};
      break;
    case kStateLoadAmount:
      keys.select = {in.amount > 0 || (in.serverFlags & 0x02) != 0, SelectRole::Accept};
      break;
    case kStateFirstChoice:
    case kStateChooseInstrument:
    case kStateMenu:
    case kStatePinChoice:
    case kStateOrderInstrument:
      keys.select = {true, SelectRole::Choose};
      break;
    default:
      keys.select.enabled = false;
      break;
  }

  keys.cancel.role = previous.cancel.role;
  if (state == kStateChooseInstrument || (state >= kStateCardInfo && state <= kStatePinChoice)) {
    keys.cancel = {true, CancelRole::Back};
  } else if (state == kStateFetchDocument ||
             (state >= kStatePinChange && state <= kStatePinEntry)) {
    keys.cancel = {true, CancelRole::Refuse};
  } else if (IsCardWatchState(state) || state == kStateFirstChoice || state == kStateMenu) {
    keys.cancel = {true, CancelRole::Exit};
  } else {
    keys.cancel.enabled = false;
  }

  if (!in.compact) {
    const bool listState =
        (state >= kStateFirstChoice && state <= kStatePinChoice) || state == kStateOrderInstrument;
    keys.upDown =
        (listState && in.listRows > 1) || (state == kStateConfirmPayment && in.textScrollable);
    if (IsPinState(state)) {
      keys.digits = in.pinDigits < kMaxPinDigits;
      keys.backspace = in.pinDigits > 0;
    } else if (state == kStateLoadAmount) {
      keys.digits = in.amount < kAmountDigitLimit;
      keys.backspace = in.amount > 0;
    }
  }

  keys.extMenuVisible = state == kStateMenu && in.extMenuMask != 0;
  keys.extMenuPicture = in.extendedMenu ? 9 : 8;
  keys.nextInstrumentVisible = state == kStateMenu && in.instrumentCount > 1;
  keys.settingsMenu =
      IsCardWatchState(state) || (state >= kStateFirstChoice && state <= kStatePinChoice);
  return keys;
}

ShortText SelectCaption(SelectRole role) {
  return role == SelectRole::Accept ? Lang("Принять", "Гаразд") : Lang("Выбрать", "Обрати");
}

ShortText CancelCaption(CancelRole role) {
  switch (role) {
    case CancelRole::Back:
      return Lang("Назад", "Назад");
    case CancelRole::Refuse:
      return Lang("Отказ", "Відмова");
    case CancelRole::Exit:
      break;
  }
  return Lang("Выход", "Вихід");
}

ShortText BackspaceCaption() {
  return Lang("Стереть", "Стерти");
}

int SelectPicture(SelectRole) {
  return 5;
}

int CancelPicture(CancelRole role) {
  switch (role) {
    case CancelRole::Back:
      return 6;
    case CancelRole::Refuse:
      return 7;
    case CancelRole::Exit:
      break;
  }
  return kNoPicture;
}

}  // namespace rudiv
