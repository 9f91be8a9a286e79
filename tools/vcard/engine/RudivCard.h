#pragma once
// The simulated RUDIV payment card: its files, PINs, link authentication, purchase, account,
// load and lock commands, over a card file that keeps its state between runs. Every command that
// changes the card is written to the file before its answer leaves; when the file cannot be
// written the command has no effect and answers 6581. A card made in memory has no file: its
// state lives as long as the engine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "vcard/CardEngine.h"
#include "vcard/engine/CardCrypto.h"
#include "vcard/engine/CardState.h"

namespace rudiv::vcard {

// Where the card is pulled out: at a command, or at the next command that moves money (debit,
// completion, correction, account debit, credit). Before: the command never reaches the card.
// After: it takes full effect and only its answer is lost. Either way the card then answers
// nothing until it is powered on again.
struct TearPoint {
  enum class When { Before, After };
  std::size_t atCommand = 0;  // counted as CommandCount() counts; 0: next money-moving command
  When when = When::Before;
};

class RudivCard : public CardEngine {
 public:
  // Reads the card file; null with a reason when it cannot be used.
  static std::unique_ptr<RudivCard> Open(const std::string& path, std::string& error);
  // A card without a file (fuzzing, where writing a file per command costs more than the card).
  static std::unique_ptr<RudivCard> InMemory(CardState state);

  std::string Atr() override;
  void PowerOn() override;
  void PowerOff() override;
  void Reset() override;
  // Response data and SW1 SW2; empty when the card gives no answer (torn out or unpowered).
  std::string Process(const std::string& apdu) override;

  void ArmTear(const TearPoint& point) { tear_ = point; }
  bool Torn() const { return torn_; }
  // Commands that reached the card's contacts, from 1, over the engine's life.
  std::size_t CommandCount() const { return commands_; }
  const CardState& State() const { return state_; }
  // Replaces the source of GET CHALLENGE bytes (tests).
  void SetRandomSource(std::function<std::string(std::size_t)> random) {
    random_ = std::move(random);
  }

  static bool IsMoneyMoving(const std::string& apdu);

  struct Apdu {
    std::uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
    std::string data;
    bool hasLc = false;
    bool hasLe = false;
    std::size_t le = 0;  // 256 for an Le byte of 00
  };
  struct Reply {
    std::string data;
    std::uint16_t sw = 0x9000;
    bool anyLength = false;  // the command itself chose the length (READ BINARY)
  };

 private:
  RudivCard(std::string path, CardState state);

  std::string Answer(const std::string& apdu);
  Reply Execute(const Apdu& a);
  Reply Dispatch(const Apdu& a);
  void ResetSession();

  // Files and identity.
  Reply Select(const Apdu& a);
  Reply ReadBinary(const Apdu& a);
  Reply ReadRecord(const Apdu& a);
  Reply Proprietary80(const Apdu& a);
  std::optional<std::string> BinaryFile(int sfi, int fid) const;
  bool RecordFile(int sfi, int fid, std::vector<std::string>& records) const;
  std::string File3() const;
  std::string JournalRecord(const JournalEntry& e) const;
  std::vector<std::string> JournalFile(bool load, int slot) const;

  // PINs.
  Reply Verify(const Apdu& a);
  Reply ChangeReferenceData(const Apdu& a);
  PinState* PinFor(std::uint8_t reference, int instrument);
  bool PinVerified(std::uint8_t reference, int instrument) const;
  std::pair<std::uint8_t, int> PinScope(std::uint8_t reference, int instrument) const;

  // Payment application (RudivCardOperations.cpp).
  Reply Directory(const Apdu& a);
  Reply ReadLog(const Apdu& a);
  Reply Init(const Apdu& a);
  Reply InitPurchase(const Apdu& a);
  Reply InitCorrection(const Apdu& a);
  Reply InitAccount(const Apdu& a);
  Reply InitLoad(const Apdu& a);
  Reply DebitPurse(const Apdu& a);
  Reply CompletePurchase(const Apdu& a);
  Reply CorrectPurse(const Apdu& a);
  Reply CreditPurse(const Apdu& a);
  Reply DebitAccount(const Apdu& a);
  Reply VerifyAmount(const Apdu& a);
  Reply LoadState(const Apdu& a);
  Reply Lock(const Apdu& a);
  std::string InstrumentRecord(const Instrument& in) const;
  std::string DirectoryEntry(std::size_t index) const;
  std::string PaymentRecordBytes(const OperationRecord& r, const Instrument& in) const;
  std::string LoadRecordBytes(const OperationRecord& r, const Instrument& in) const;
  std::string LockRecord(const std::string& header, const Instrument* in) const;
  std::uint16_t CheckDates(const std::string& date, const Instrument& in) const;
  bool NextAtc(std::uint16_t& atc);
  void AddJournal(const JournalEntry& entry);
  JournalEntry* FindJournal(bool load, std::uint32_t instrumentId, std::uint16_t atc);
  std::string Mac(MacDomain domain, std::uint16_t atc, const std::string& payload) const;
  bool MacOk(MacDomain domain, std::uint16_t atc, const std::string& message) const;
  Instrument* Current();

  std::string path_;  // empty: the card lives in memory
  CardState state_;
  CardKeys keys_;
  std::function<std::string(std::size_t)> random_;

  // Session state: gone when the card is powered off or reset.
  bool powered_ = true;
  bool torn_ = false;
  bool appSelected_ = true;
  int currentDf_ = 0;    // 0: MF; 1, 2: DF01, DF02 of older cards
  int currentEf_ = 0;    // file identifier of the current elementary file; 0: none
  int currentSfi_ = 0;   // short identifier of the current elementary file; 0: none
  int instrument_ = -1;  // index into state_.instruments; -1: none selected
  std::set<std::pair<std::uint8_t, int>> verified_;  // (PIN reference, instrument or -1)
  std::optional<std::string> pendingResponse_;
  bool dirty_ = false;

  std::optional<TearPoint> tear_;
  std::size_t commands_ = 0;
};

}  // namespace rudiv::vcard
