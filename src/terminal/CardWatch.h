#pragma once
// The card watch: a 100 ms timer's tick looks at the reader and the card. A new card is read
// inside that tick and the whole card session runs there: the recovery offer, a pending order,
// the instrument choice and the operation menu, until the card goes or the user leaves.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/ReaderPort.h"
#include "terminal/Terminal.h"

namespace rudiv {

// What the recovery check found.
enum class RecoveryOutcome {
  NoRecord,    // the card has no unfinished operation
  Declined,    // one was offered and the user refused it (it stays for the next time)
  Recovered,   // one was offered and finished
  Failed,      // the user accepted and the recovery failed, or the card could not be read after it
  Unreadable,  // a record is there but cannot be read: the user was told, it stays
};

// The operations that the card session hands over to. An empty member is an operation this
// build does not have: the session says so instead of running it.
struct SessionOperations {
  // Looks for the card's unfinished operation and offers to finish it.
  std::function<RecoveryOutcome()> recoverUnfinished;
  // Pays the order whose file bytes are given.
  std::function<void(const std::string& orderText)> runOrder;
  // The menu operations by code (1..8); code 9 is the instrument choice of the session itself.
  std::array<std::function<void()>, 9> menu;
};

inline constexpr int kConnectAttempts = 11;
inline constexpr std::int32_t kConnectRetryMs = 200;
inline constexpr int kExpiryWarningDays = 30;

class CardWatch {
 public:
  CardWatch(Terminal& terminal, ReaderPort& reader);
  CardWatch(Terminal& terminal, ReaderPort& reader, SessionOperations operations);

  void SetOperations(SessionOperations operations) { operations_ = std::move(operations); }
  SessionOperations& Operations() { return operations_; }

  // At the window's first show: the reader choice, then the insert-card state, or the
  // no-reader state without a reader.
  void Start();
  // The first timer's tick.
  void Tick();
  // The reader choice of the settings; true when a reader is chosen.
  bool SelectReader();

  // Reads a card just inserted and runs its session.
  void ReadCard();
  void AfterCardRead();
  void CardSessionLoop(bool noInstrument, bool autoSelect);
  void ChooseInstrument();
  // Runs one item of the operation menu.
  void RunMenuOperation(std::uint8_t code);

 private:
  // Makes the instrument of the selected table row current.
  void TakeSelectedInstrument();
  // The first hryvnia check of the card, made current; false when there is none.
  bool AutoSelectCheck();
  // Pays the pending order; false when the session must stop (the card could not be read
  // again afterwards).
  bool RunPendingOrder();
  void ShowNotAvailable();

  Terminal& terminal_;
  TerminalState& state_;
  ReaderPort& reader_;
  SessionOperations operations_;
};

}  // namespace rudiv
