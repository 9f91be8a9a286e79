#pragma once
// The terminal's picture of the main window: which screen it shows, the card's instruments, the
// operation in progress and the flags through which timers, keys and menus talk to a waiting
// flow. One instance lives for the whole run.
#include <cstdint>
#include <string>

#include "card/CardRecords.h"
#include "common/ShortText.h"
#include "common/Texts.h"
#include "common/Wipe.h"
#include "server/Transport.h"

namespace rudiv {

// Screen states. 6 is not used.
enum ScreenStateCode : std::uint8_t {
  kStateBusy = 0,  // a flow writes its own progress texts
  kStateNoReader = 1,
  kStateInsertCard = 2,
  kStateRemoveCard = 3,
  kStateInfo = 4,
  kStateError = 5,
  kStateFetchDocument = 7,
  kStateFirstChoice = 8,  // instrument table right after the card was read
  kStateChooseInstrument = 9,
  kStateMenu = 10,
  kStateCardInfo = 11,
  kStateParams = 12,
  kStateJournal = 13,
  kStateLimits = 14,
  kStatePinChoice = 15,
  kStatePinChange = 16,
  kStateConfirmPayment = 17,
  kStateOrderInstrument = 18,
  kStateLoadAmount = 19,
  kStatePinEntry = 20,
};

inline constexpr std::uint8_t kLastScreenState = kStatePinEntry;

// What happened while a flow waited.
enum EventCodeValue : std::uint8_t {
  kEventNone = 0,
  kEventSelect = 1,
  kEventCancel = 2,         // also the end of a wait's time limit
  kEventTimeOver = 3,       // the server's time for the operation ran out
  kEventReaderChanged = 4,  // another reader was chosen in the settings
  kEventCardRemoved = 5,
  kEventLeave = 6,
};

// Select and Cancel never hide a reader change or a card removal from the waiting flow.
void SetKeyEvent(std::uint8_t& eventCode, std::uint8_t keyEvent);

// Operation codes of the menu items.
enum OperationCode : std::uint8_t {
  kOpInstrumentParams = 1,
  kOpPaymentJournal = 2,
  kOpLoadingJournal = 3,
  kOpLimits = 4,
  kOpPinChange = 5,
  kOpAccountBalance = 6,
  kOpLoadFromAccount = 7,
  kOpCardInfo = 8,
  kOpChooseInstrument = 9,
};

// OperationKind values.
enum OperationKindValue : std::uint8_t {
  kPaymentFromCard = 0,
  kPaymentFromAccount = 1,
  kAccountBalanceRequest = 2,
  kLoadingFromAccount = 3,
};

// The countdown of the time the server allows for an operation.
struct CountdownState {
  bool running = false;
  std::int32_t accumulatedMs = 0;
  std::int32_t elapsed = 0;  // seconds
  std::int32_t total = 0;    // seconds
};

struct TerminalState {
  std::uint8_t ScreenState = kStateBusy;
  std::uint8_t EventCode = kEventNone;

  bool ExtendedMenu = false;
  ShortText MenuCodes;  // operation code of each menu row, in order

  std::string ServerUrl;
  InstrumentRecords InstrumentList;
  TInstrument CurrentInstrument{};  // Chosen 0: none selected

  bool SettingsOpen = false;
  int PinStage = 1;     // 1 old PIN, 2 new PIN, 3 confirmation
  bool PinKind = true;  // true: the card PIN, false: the account PIN
  ShortText OldPin;
  ShortText NewPin;
  ShortText ConfirmPin;
  std::uint8_t JournalKind = 0;  // 0 payments, 1 loadings
  JournalRecords JournalData;

  ServerSession Server;          // link, cipher state, refusal code of the operation in progress
  std::uint8_t ServerFlags = 0;  // bit 0 breakpoints, bit 1 an amount of 0 is acceptable
  ShortText ExchangeBuffer;

  ShortText OrderDescription;
  std::uint32_t OrderNumber = 0;
  std::uint32_t OrderAmount = 0;
  ShortText OrderText1;
  ShortText OrderText2;
  std::uint32_t LoadLimit = 0;
  std::uint32_t LoadAmount = 0;
  std::uint8_t OperationKind = kPaymentFromCard;

  bool ReadyForOrder = true;
  bool OperationDone = false;
  bool Compact = false;
  bool ReaderChanged = false;
  bool CardRemoved = false;
  bool ExitRequested = false;
  ShortText PendingOrderFile;
  ShortText HandedOverOrderFile;

  std::int32_t OperationTimeout = -1;  // seconds; -1 none
  std::int32_t RecoveryWindow = -1;    // seconds; -1 none
  CountdownState Countdown;

  BilingualText Message1;
  BilingualText Message2;
  BilingualText HelpCaption;
  ShortText HelpTopic;
};

// Overwrites the typed PINs before they are dropped, so they do not linger in freed memory.
void WipePins(TerminalState& state);

// True for the states of the card watch (no reader, insert card, remove card).
inline bool IsCardWatchState(std::uint8_t state) {
  return state >= kStateNoReader && state <= kStateRemoveCard;
}

}  // namespace rudiv
