#pragma once
// The online operations: an order paid from the card or from the account behind an instrument,
// the account balance request, the loading from the account, and the recovery of an operation
// that was cut short. Each is a dialogue of the card with an RUDIV server driven through the
// terminal. Before the first step that can move money the recovery record goes to disk; it is
// deleted once the card's side of the operation is known.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "card/Client.h"
#include "receipts/ReceiptArchive.h"
#include "receipts/ReceiptContent.h"
#include "server/Transport.h"
#include "terminal/CardWatch.h"
#include "terminal/ReaderPort.h"
#include "terminal/Terminal.h"

namespace rudiv {

// How far the card (or the account) got in an operation; decides the advice after a failure.
enum class OperationPhase : std::uint8_t {
  Untouched = 0,  // nothing changed on the card or the account yet
  Changing = 1,   // recovery record written, the card or the account is being changed
  CardDone = 2,   // the card's part is done and the receipt saved
  Refused = 3,    // refused by the card or the bank, and the refusal reported
  Finished = 4,
  Blocked = 5,  // the card blocked itself at the bank's demand
};

// What failed last in an operation; decides the failure notice and the error text.
enum class ErrorClass : std::uint8_t {
  Transfer = 1,    // the exchange with the server
  ServerData = 2,  // the server's answer is not what the step needs
  Card = 3,        // a card command
  File = 4,        // the recovery record could not be written
  Amounts = 5,     // the server's amounts differ from the order the user confirmed
};

// How a recovery run ended.
enum class RecoveryEnd : std::uint8_t {
  Nothing = 0,            // nothing achieved; the record stays
  CardDoneConfirmed = 1,  // card part done, receipt saved, record deleted; final answer missing
  CardDoneUnconfirmed = 2,
  Completed = 3,       // finished, the operation took place
  NotTaken = 4,        // finished, the operation did not take place
  NotRecoverable = 5,  // record deleted
};

// The failure notice codes the server is told.
inline constexpr std::uint32_t kNoticeExchange = 1;
inline constexpr std::uint32_t kNoticeCard = 8;
inline constexpr std::uint32_t kNoticeRefusal = 10;
inline constexpr std::uint32_t kNoticeFile = 100;

// Result codes that the receipt records and prints (its closing notice and success test).
enum ReceiptResultCode : std::uint8_t {
  kReceiptCardPaid = 9,
  kReceiptRecoveryStarted = 12,
  kReceiptCorrecting = 14,
  kReceiptCorrectionApplying = 16,
  kReceiptCorrected = 17,
  kReceiptRecoveryWindowOver = 20,
  kReceiptRecoveryRefused = 21,
  kReceiptRecoveryNotNeeded = 22,
  kReceiptAccountPaid = 34,
  kReceiptAccountDeclined = 36,
  kReceiptAccountRefused = 39,
  kReceiptAccountRecovered = 43,
  kReceiptBalanceGiven = 46,
  kReceiptBalanceDeclined = 47,
  kReceiptBalanceRefused = 48,
  kReceiptLoaded = 57,
  kReceiptLoadDeclined = 59,
  kReceiptLoadRefused = 62,
  kReceiptLoadRecovered = 65,
  kReceiptLoadNotRecoverable = 67,
};

// The client status of an account payment the card did not mark complete.
inline constexpr std::uint32_t kStatusUnconfirmed = 0xFFFFFFFF;

// Server refusal codes the recovery reacts to.
inline constexpr std::uint32_t kServerLinkUnknown = 9;

// The recovery record's operation names, by operation kind (payment from the card, from the
// account, loading); empty for the balance request, which never has one.
std::string_view RecoveryKindName(std::uint8_t operationKind);
// The operation kind of a recovery record's name; false for any other name.
bool RecoveryKindOf(std::string_view kindName, std::uint8_t& operationKind);

class OnlineOperations {
 public:
  // The transport is given the terminal's hooks: progress and refusals are shown there, and the
  // terminal's Cancel ends a running request.
  OnlineOperations(Terminal& terminal, ReaderPort& reader, ServerTransport& transport);

  // Shows the receipt of an operation just finished, with the file it was saved in (empty when
  // it was not saved). Without one, the receipt file (when the operation saved one) is opened
  // in the terminal's viewer.
  using ReceiptViewer =
      std::function<void(const std::string& text, ReceiptMode mode, const std::string& file)>;
  void SetReceiptViewer(ReceiptViewer viewer) { viewer_ = std::move(viewer); }
  // Called each time a server exchange has returned, before the flow acts on the answer.
  void SetExchangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  // Puts the recovery offer, the order run and the menu's account balance (6) and loading (7)
  // into the card session.
  void Install(SessionOperations& operations);

  // Runs an order document (a merchant's order, or an account or loading document): opens the
  // link with the server it names, then the operation. Sets OperationDone at its end.
  void RunOrder(const std::string& document);
  // Menu codes 6 and 7 for the current instrument: fetch the issuer's document and run it.
  void RequestBalance();
  void RequestLoading();

  // On card read: offers to finish the card's unfinished operation, if it has one.
  RecoveryOutcome OfferRecovery();
  // Finishes an interrupted operation with the server. Automatic: without questions, while the
  // card is still in the reader after the failure. True when no further recovery is needed;
  // end (when given) tells how the run ended.
  bool Recover(bool automatic, std::uint8_t kind, const OperationRecord& record,
               RecoveryEnd* end = nullptr);

  // The recovery record file of the card in the reader.
  std::string RecoveryRecordFile() const;

 private:
  // What one operation or recovery run keeps.
  struct Run {
    std::uint16_t cardResult = 0;
    ErrorClass errorClass = ErrorClass::Card;
    OperationPhase phase = OperationPhase::Untouched;
    std::string receiptText;
    std::string receiptFile;  // empty until the first save; later saves overwrite it
    std::string note;
    OperationRecord snapshot{};  // the operation record as the recovery record keeps it
  };

  // ---- order run (OrderRun.cpp)
  // The order analysis and the first two exchanges. False with the stage that failed (0: the
  // document was a server refusal, already shown).
  bool OpenOrderLink(const std::string& document, int& stage);
  void RunOperation();
  bool SelectAccountEntry(std::uint8_t& failure, char& reason);
  bool ConfirmPayment();
  bool ChooseOrderInstrument();
  bool EnterPin();
  bool EnterLoadAmount();
  bool AskRefusal();
  // Waits in a screen state until Select (true) or a refused, timed-out or interrupted wait
  // (false). onSelect may refuse the Select and keep waiting.
  bool WaitForSelect(std::uint8_t screenState, const std::function<bool()>& onSelect);

  // ---- the operation proper (PerformPurchase.cpp, AccountOperations.cpp)
  void PerformOperation();
  // lastPurchase: the card's unfinished purchase record, sent with the confirmation request.
  void PerformCardPayment(const ShortText& lastPurchase);
  void PerformAccountPayment(const ShortText& lastPurchase);
  void PerformBalanceRequest(const ShortText& lastPurchase);
  void PerformLoading();
  // The confirmation request with the card's data block; true once its answer parsed.
  bool ConfirmOrder(const ShortText& lastPurchase);
  // The server's approval for an account operation, taken by the card: its data for the bank.
  bool InitAccount(std::uint8_t kind, ShortText& cardData);
  // Payment from the account and loading: the recovery record, the bank's answer taken by the
  // card, the card's log of it to the server, and the outcome.
  void ChangeAtBank(std::uint8_t kind, const ShortText& cardData);
  // The bank's decision after the card logged it: approved, declined or refused.
  void AccountOutcome(std::uint8_t kind, const BankOutcome& bank);
  // How far the settlement of an account payment or loading with the server got.
  enum class Settlement {
    None,     // failed before the card's part was known to us
    Settled,  // receipt made and saved, record deleted; the server's final status is missing
    Final,    // and the server's final status came
  };
  // Sends the card's log (already in the request), then by the bank's decision: the receipt,
  // the record deleted, the card locked when the bank demands it, and the client status.
  Settlement Settle(std::uint8_t kind, const BankOutcome& bank, bool recovery,
                    std::uint8_t& resultCode);
  void RequestDocument(bool loading);
  // The bank's blocking demand: the card locks itself and the server gets its lock response.
  // True once the card answered the lock (the caller then reports the card blocked).
  bool LockAtBankDemand(const ShortText& key, bool& finalStatus);
  void ShowCardBlocked();
  // "Оплачено ..." and the like, followed by the operation amount of the record.
  void ShowAmountResult(const BilingualText& prefix, bool done);

  // ---- final handling (FinalHandling.cpp)
  void FinalHandling();
  // The error screen of a failure class, after the failure notice when notify is set.
  void ReportFailure(ErrorClass errorClass, bool notify, const ShortText& cardReason);
  void ShowReceiptOf(std::uint8_t kind, bool show);
  void AdviseAfterFailure();

  // ---- recovery (Recovery.cpp)
  struct RecoveryRun {
    RecoveryEnd end = RecoveryEnd::Nothing;
    std::uint8_t resultCode = kReceiptRecoveryStarted;
    bool informed = false;  // the server knows of the recovery: failures are reported to it
    bool declined = false;  // the card logged the bank's demand to block it
  };
  void RecoverSteps(std::uint8_t kind, const OperationRecord& record, RecoveryRun& recovery);
  void RecoverCardPayment(RecoveryRun& recovery);
  void RecoverBankOperation(std::uint8_t kind, const ShortText& log, const BankOutcome& bank,
                            RecoveryRun& recovery);
  bool EndRecovery(bool automatic, std::uint8_t kind, const RecoveryRun& recovery);
  // A refusal of the last exchange with this server code.
  bool RefusedWith(std::uint32_t code);
  // A refusal with this code that may cost the recovery record: one sealed under the link key,
  // which only the server can send, or any once the recovery window is over by our own clock.
  bool MayForgetRecord(std::uint32_t code);
  bool RecoveryWindowOver() const;

  // ---- shared steps (FlowSupport.cpp)
  ServerSession& Session();
  // Sends the request built in the session, enciphered once the link is keyed. False when no
  // answer came or the server refused (the refusal has been shown then).
  bool Exchange(bool longTimeout);
  bool ExchangeEx(bool longTimeout, bool& qualifierAaaa);
  // Exchange, with meanwhile done on this thread while the request is on the network.
  bool ExchangeMeanwhile(bool longTimeout, std::function<void()> meanwhile);
  // Tells the server the client's status (0 done, kStatusUnconfirmed, or a card result code);
  // true when its answer carries the final status.
  bool SendStatus(std::uint32_t value);
  // Parses the last answer again; false when it is not a valid reply.
  bool ParseAnswer();
  // The value of a tag of the last answer; false when it is absent.
  bool Answer(PacketTag tag, std::string& value);
  // Puts a block into the request; false (card result kCardExchangeError) when it is short.
  bool Put(PacketTag tag, std::string_view source);
  // A failed card command: its operation result code, else the card's own result code.
  void CardFailed(std::uint16_t operationResult);
  bool WriteRecord(std::uint8_t kind);
  void DeleteRecord();
  bool AdoptMisnamedRecord();
  // Builds the receipt of the operation record with a result code, and saves it: a staged
  // receipt of the same text is put in place instead of written again.
  void MakeReceipt(std::uint8_t kind, bool recovery, std::uint8_t code, bool save = true,
                   StagedReceipt* staged = nullptr);
  void SaveReceipt(StagedReceipt* staged = nullptr);
  // Writes ahead the receipt that MakeReceipt(kind, false, code) will make, leaving the
  // operation record as it is.
  void StageReceipt(std::uint8_t kind, std::uint8_t code, StagedReceipt& staged);
  // Takes the server's note for the receipt from the last answer; the saved receipt gets it.
  void TakeNote();
  void ShowMessageOf(const ReceiptSaveResult& saved);
  // The operation amount of the record with its currency word, for the result messages.
  ShortText AmountOfReceipt() const;
  bool CardInReader();

  Terminal& terminal_;
  TerminalState& state_;
  TClient& client_;
  ReaderPort& reader_;
  ServerTransport& transport_;
  ReceiptViewer viewer_;
  std::function<void()> observer_;
  Run run_;
  // When the server's recovery window of the card's record ends, in milliseconds of local time
  // by our own clock; nothing when the record does not say when it was written.
  std::optional<std::int64_t> recoveryWindowEnd_;
};

}  // namespace rudiv
