// The card application against the simulated card, in-process: every card generation and
// kind is identified and read, and the purchase, account, load, lock and PIN sequences run with
// the simulated card judging every byte. The server's part (its signed inputs) is played here
// with the simulated card's keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CardAnswers.h"
#include "card/Client.h"
#include "common/CardDates.h"
#include "common/Clock.h"
#include "common/Numbers.h"
#include "vcard/InProcessChannel.h"
#include "vcard/engine/CardCrypto.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv::test {
namespace {

using vcard::CardProfileKind;
using vcard::MacDomain;

const LocalDateTime kToday{2025, 6, 15, 12, 0, 0, 0};

std::string Word(std::uint16_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
std::string DWord(std::uint32_t v) {
  return Word(v >> 16) + Word(v & 0xFFFF);
}

const char* KindName(CardProfileKind kind) {
  switch (kind) {
    case CardProfileKind::Older:
      return "Older";
    case CardProfileKind::Newer:
      return "Newer";
    case CardProfileKind::Plain:
      return "Plain";
    case CardProfileKind::SecondAid:
      return "SecondAid";
  }
  return "?";
}

// A simulated card in an in-process reader, and the client talking to it through the same
// exchange routine the terminal installs.
class VirtualCard {
 public:
  explicit VirtualCard(CardProfileKind kind) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("rudiv-card-" + std::to_string(::getpid()) + "-" + KindName(kind) + "-" +
                      std::to_string(counter_++));
    std::filesystem::create_directories(dir);
    path_ = (dir / "card.ini").string();
    vcard::CardProfile profile;
    profile.kind = kind;
    profile.today = kToday;
    EXPECT_TRUE(vcard::WriteDemoCard(path_, profile));
    std::string error;
    engine_ = vcard::RudivCard::Open(path_, error);
    EXPECT_TRUE(engine_) << error;
    channel_ = std::make_unique<vcard::InProcessChannel>(*engine_);
    client.Exchange = channel_->AsTransmitFunction();
    client.Clock = [] { return kToday; };
    std::string master;
    ParseHex(vcard::kDemoMasterKeyHex, master);
    keys_ = vcard::DeriveCardKeys(master, engine_->State().serial);
  }
  ~VirtualCard() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ignored);
  }

  bool Identify() { return client.IdentifyCard(engine_->Atr()); }
  // Out of the reader and back in, read from scratch as the card watch does.
  bool Reinsert() {
    channel_->Remove();
    channel_->Insert();
    return Identify();
  }
  const vcard::RudivCard& Engine() const { return *engine_; }
  const vcard::CardKeys& Keys() const { return keys_; }

  // The server's signature on a message for the card.
  std::string Signed(MacDomain domain, std::uint16_t atc, const std::string& payload) const {
    return payload + vcard::CardMac(keys_.mac, domain, engine_->State().serial, atc, payload);
  }

  TClient client;

 private:
  static inline int counter_ = 0;
  std::string path_;
  std::unique_ptr<vcard::RudivCard> engine_;
  std::unique_ptr<vcard::InProcessChannel> channel_;
  vcard::CardKeys keys_;
};

ShortText Today() {
  ShortText date;
  ToCardDate(kToday, date);
  return date;
}

ShortText PinOf(const char* digits) {
  ShortText block;
  PinBlock(digits, block);
  return block;
}

class VirtualCardTest : public ::testing::Test {};

// ---- identification and reading -----------------------------------------------------------------

class ReadCardTest : public VirtualCardTest,
                     public ::testing::WithParamInterface<CardProfileKind> {};

TEST_P(ReadCardTest, IdentifyReadInstrumentsJournalsAndLink) {
  const CardProfileKind kind = GetParam();
  VirtualCard card(kind);
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify()) << std::hex << client.ResultCode;
  const bool older = kind == CardProfileKind::Older;
  EXPECT_EQ(client.AppVersionMajor, older ? 1 : 2);
  EXPECT_EQ(client.CompatMode, kind == CardProfileKind::SecondAid);
  EXPECT_EQ(client.CardSerial, card.Engine().State().serial);
  EXPECT_EQ(client.CardType[0], '\x11');
  EXPECT_EQ(client.NumberFormat, H("02 00 01 23"));
  EXPECT_EQ(client.Blocked, 0);
  EXPECT_EQ(client.CardNumberText().size(), 19u);
  std::uint16_t opResult = 0;
  EXPECT_TRUE(client.CheckPaymentCard(opResult));

  InstrumentRecords list;
  ASSERT_TRUE(client.ReadInstruments(list)) << std::hex << client.ResultCode;
  ASSERT_EQ(list.size(), older ? 2u : 3u);
  EXPECT_EQ(list[0].IsPurse, 1);
  EXPECT_EQ(list[0].BalanceValue(), 150000u);
  EXPECT_TRUE(list[0].IsHryvnia());
  EXPECT_EQ(list[1].IsPurse, 0);
  EXPECT_EQ(list[1].BalanceValue(), 250000u);
  if (older) {
    EXPECT_EQ(list[1].DirIdValue(), 0xDF02);
  } else {
    EXPECT_FALSE(list[2].IsHryvnia());
    EXPECT_EQ(list[1].PinFlags & 1, 0) << "the check has its own card PIN";
  }
  EXPECT_EQ(client.DaysToExpiry(list), 729);

  JournalRecords journal;
  ASSERT_TRUE(client.ReadJournals(list[0], true, true, journal)) << std::hex << client.ResultCode;
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].IsLoad, 1);
  EXPECT_EQ(FieldValue(journal[0].Amount), 60000u);
  EXPECT_EQ(journal[1].IsLoad, 0);
  EXPECT_EQ(FieldValue(journal[1].Amount), 10000u);

  ShortText auth;
  ASSERT_TRUE(client.CardAuthData(auth)) << std::hex << client.ResultCode;
  ASSERT_EQ(auth.size(), 26u);
  EXPECT_EQ(auth.substr(8, 6), client.CardSerial);
  const ShortText serverData = Pattern(26, 0x30);
  std::string key;
  ASSERT_TRUE(client.CardSessionKey(auth, serverData, key));
  EXPECT_EQ(key, vcard::LinkKey(card.Keys().auth, auth, serverData));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadCardTest,
                         ::testing::Values(CardProfileKind::Older, CardProfileKind::Newer,
                                           CardProfileKind::Plain, CardProfileKind::SecondAid),
                         [](const auto& p) { return std::string(KindName(p.param)); });

// ---- payment from the card ---------------------------------------------------------------------

// amount, hryvnia, today 12:00, PIN above 200,00
ShortText PurchaseTerms(std::uint32_t amount) {
  return DWord(amount) + std::string(kHryvniaCurrency) + Today() + H("12 00") + DWord(20000);
}

ShortText OrderTerms() {
  return H("0A 0B 0C 0D 0E 0F 10 11 00 00 00 07 00 01 02 00");
}

// The purchase up to the debit; returns the debit's ATC.
std::uint16_t InitAndDebit(VirtualCard& card, std::uint32_t amount, OperationRecord& saved,
                           bool longForm) {
  TClient& client = card.client;
  const ShortText terms = PurchaseTerms(amount);
  InstrumentRecords entries;
  EXPECT_TRUE(client.ChooseInstruments(terms, entries));
  EXPECT_FALSE(entries.empty());
  if (entries.empty()) return 0;
  EXPECT_EQ(entries[0].FromAccount, 0);
  BeginResult begin;
  EXPECT_TRUE(client.BeginOperation("order", "thanks", terms, entries[0], begin))
      << std::hex << client.ResultCode;
  EXPECT_FALSE(begin.PinNeeded);
  EXPECT_EQ(begin.DataBlock.size(), 29u);
  ShortText last;
  std::uint16_t opResult = 0;
  EXPECT_TRUE(client.LastPurchaseState(last, opResult)) << std::hex << client.ResultCode;
  EXPECT_TRUE(client.StoreOrderTerms(OrderTerms()));

  ShortText input = H("01 00") + DWord(amount) + std::string(kHryvniaCurrency) + Today() +
                    H("12 00") + H("00") + (longForm ? H("01") : H("00")) + H("00 00 00 07") +
                    H("00 00 00 00");
  ShortText data;
  EXPECT_TRUE(client.InitPurchase(input, data, opResult)) << std::hex << client.ResultCode;
  EXPECT_EQ(data.size(), 53u);
  if (data.size() != 53) return 0;
  // The card signs the purchase data that reaches the server.
  EXPECT_TRUE(vcard::CheckTrailingMac(card.Keys().mac, MacDomain::PurchaseInit, client.CardSerial,
                                      ReadBigEndian16(data.data() + 22), data.substr(0, 53)));
  const std::uint16_t atc = ReadBigEndian16(data.data() + 22);
  EXPECT_TRUE(client.KeepServerAnswer(H("00 00 51 52 53 54 61 62 63 64"), saved));

  ShortText answer;
  const ShortText debit =
      card.Signed(MacDomain::DebitApproval, atc,
                  Word(atc) + DWord(amount) + H("A1 A2 A3 A4") + H("00 00 00 00"));
  EXPECT_TRUE(client.DebitPurse(debit, answer)) << std::hex << client.ResultCode;
  EXPECT_EQ(answer.size(), 10u);
  return atc;
}

class PurchaseTest : public VirtualCardTest,
                     public ::testing::WithParamInterface<CardProfileKind> {};

TEST_P(PurchaseTest, PurseDebitedAndCompleted) {
  VirtualCard card(GetParam());
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify());
  OperationRecord saved;
  const std::uint16_t atc = InitAndDebit(card, 1000, saved, GetParam() == CardProfileKind::Older);
  ASSERT_NE(atc, 0);
  EXPECT_EQ(saved.Check.Purchase.Incomplete, 0xFF);

  const ShortText completion =
      card.Signed(MacDomain::Completion, atc, H("00 01")) + Pattern(22, 0x70);
  std::uint16_t result = 0;
  ASSERT_TRUE(client.CompletePurchase(completion, result)) << std::hex << client.ResultCode;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(client.Operation.Check.CardRecordPresent, 1);
  EXPECT_EQ(client.Operation.Check.Purchase.Incomplete, 0);
  EXPECT_EQ(client.Operation.Check.AmountValue(), 1000u);
  EXPECT_EQ(FieldBytes(client.Operation.Check.CardSerial), client.CardSerial);

  InstrumentRecords list;
  ASSERT_TRUE(client.ReadInstruments(list));
  EXPECT_EQ(list[0].BalanceValue(), 149000u);
  EXPECT_TRUE(client.RefreshInstrument(list[0]));
  EXPECT_EQ(list[0].BalanceValue(), 149000u);
}

// The card is taken out after the debit; at the next insertion the recovery gives the money
// back to the purse.
TEST_P(PurchaseTest, InterruptedDebitIsCorrected) {
  OperationRecord saved;
  VirtualCard card(GetParam());
  ASSERT_TRUE(card.Identify());
  ASSERT_NE(InitAndDebit(card, 2500, saved, false), 0);

  TClient& client = card.client;
  ASSERT_TRUE(card.Reinsert());
  InstrumentRecords list;
  ASSERT_TRUE(client.ReadInstruments(list));
  EXPECT_EQ(list[0].BalanceValue(), 147500u);

  ASSERT_TRUE(client.LoadSavedOperation(saved));
  ShortText state;
  bool needed = false;
  ASSERT_TRUE(client.InitCorrection(state, needed)) << std::hex << client.ResultCode;
  ASSERT_EQ(state.size(), 56u);
  EXPECT_TRUE(needed);
  const std::uint16_t atc = ReadBigEndian16(state.data() + 13);
  ShortText answer;
  ASSERT_TRUE(client.CorrectPurse(card.Signed(MacDomain::CorrectionOrder, atc, H("00 02")), answer))
      << std::hex << client.ResultCode;
  EXPECT_EQ(ReadBigEndian32(answer.data() + 2), 150000u);
  std::uint16_t completion = 0;
  ASSERT_TRUE(client.ApplyCorrectionResult(Pattern(22, 0x40), completion));
  EXPECT_EQ(client.Operation.Check.CardRecordPresent, 1);

  ASSERT_TRUE(client.RefreshInstrument(list[0]));
  EXPECT_EQ(list[0].BalanceValue(), 150000u);
  ASSERT_TRUE(client.InitCorrection(state, needed));
  EXPECT_FALSE(needed) << "nothing left to correct";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PurchaseTest,
                         ::testing::Values(CardProfileKind::Older, CardProfileKind::Newer,
                                           CardProfileKind::SecondAid),
                         [](const auto& p) { return std::string(KindName(p.param)); });

TEST_F(VirtualCardTest, RecordOfAnotherCardIsRefused) {
  OperationRecord saved;
  {
    VirtualCard first(CardProfileKind::Newer);
    ASSERT_TRUE(first.Identify());
    ASSERT_NE(InitAndDebit(first, 100, saved, false), 0);
  }
  VirtualCard other(CardProfileKind::Plain);
  ASSERT_TRUE(other.Identify());
  EXPECT_FALSE(other.client.LoadSavedOperation(saved));
  EXPECT_EQ(other.client.ResultCode, kCardNotRecognized);
}

// ---- account operations ------------------------------------------------------------------------

class AccountTest : public VirtualCardTest,
                    public ::testing::WithParamInterface<CardProfileKind> {};

TEST_P(AccountTest, PaymentFromAccountAndItsRecovery) {
  VirtualCard card(GetParam());
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify());
  const ShortText terms = PurchaseTerms(30000);  // above the purse's own limit
  InstrumentRecords entries;
  ASSERT_TRUE(client.ChooseInstruments(terms, entries));
  // The purse offers itself twice: from its own balance and from the account behind it.
  ASSERT_EQ(entries.size(), 4u);
  const TInstrument entry = entries[1];
  ASSERT_EQ(entry.IsPurse, 1);
  ASSERT_EQ(entry.FromAccount, 1);
  BeginResult begin;
  ASSERT_TRUE(client.BeginOperation("", "", terms, entry, begin));
  EXPECT_TRUE(begin.PinNeeded);
  EXPECT_EQ(begin.DataBlock.substr(0, 2), H("0A 00"));

  int attempts = 0;
  ASSERT_TRUE(client.VerifyPin(PinOf("5678"), entry, attempts));
  EXPECT_EQ(attempts, -1) << "the account PIN";
  ASSERT_TRUE(client.StoreOrderTerms(OrderTerms()));
  ShortText data;
  std::uint16_t opResult = 0;
  ASSERT_TRUE(client.InitAccountPayment(H("01 01 00 00 00 07 00 00 00 00"), data, opResult))
      << std::hex << client.ResultCode;
  ASSERT_EQ(data.size(), 55u);
  const std::uint16_t atc = ReadBigEndian16(data.data() + 34);
  EXPECT_TRUE(vcard::CheckTrailingMac(card.Keys().mac, MacDomain::AccountInit, client.CardSerial,
                                      atc, data));
  OperationRecord saved;
  client.SnapshotOperation(saved);

  const ShortText bank =
      card.Signed(MacDomain::AccountAnswer, atc,
                  Word(atc) + H("90 00") + DWord(30000) + OrderTerms().substr(0, 4) +
                      H("B1 B2 B3 B4 B5 B6 B7 B8") + std::string(8, '\0'));
  ShortText log;
  BankOutcome outcome;
  ASSERT_TRUE(client.DebitAccount(bank, log, outcome)) << std::hex << client.ResultCode;
  EXPECT_TRUE(outcome.Approved);
  EXPECT_TRUE(outcome.Confirmed);
  EXPECT_EQ(client.Operation.Check.AccountLogStatus(), 0x0F);

  // The same outcome read back from the card's log, as a recovery would.
  ASSERT_TRUE(card.Reinsert());
  ASSERT_TRUE(client.RecoverAccountPayment(saved, log, outcome)) << std::hex << client.ResultCode;
  EXPECT_TRUE(outcome.Approved);
  EXPECT_TRUE(outcome.Confirmed);
  EXPECT_EQ(client.ResultCode, 0x9000);
}

TEST_P(AccountTest, RefusedAccountPaymentAgreesWithTheLog) {
  VirtualCard card(GetParam());
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify());
  const ShortText terms = PurchaseTerms(30000);
  InstrumentRecords entries;
  ASSERT_TRUE(client.ChooseInstruments(terms, entries));
  ASSERT_EQ(entries.size(), 4u);
  const TInstrument entry = entries[1];
  BeginResult begin;
  ASSERT_TRUE(client.BeginOperation("", "", terms, entry, begin));
  int attempts = 0;
  ASSERT_TRUE(client.VerifyPin(PinOf("5678"), entry, attempts));
  ASSERT_TRUE(client.StoreOrderTerms(OrderTerms()));
  ShortText data;
  std::uint16_t opResult = 0;
  ASSERT_TRUE(client.InitAccountPayment(H("01 00 00 00 00 00 00 00 00 00"), data, opResult));
  const std::uint16_t atc = ReadBigEndian16(data.data() + 34);
  const ShortText bank = card.Signed(
      MacDomain::AccountAnswer, atc,
      Word(atc) + H("97 11") + DWord(30000) + OrderTerms().substr(0, 4) + std::string(16, '\0'));
  ShortText log;
  BankOutcome outcome;
  ASSERT_TRUE(client.DebitAccount(bank, log, outcome)) << std::hex << client.ResultCode;
  EXPECT_FALSE(outcome.Approved);
  EXPECT_EQ(outcome.OpResult, kOpAccountFundsLow);
}

TEST_P(AccountTest, BalanceRequest) {
  VirtualCard card(GetParam());
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify());
  const ShortText terms = Today() + H("12 00");
  InstrumentRecords entries;
  ASSERT_TRUE(client.AccountInstruments(terms, entries));
  ASSERT_GE(entries.size(), 2u);
  std::uint16_t opResult = 0;
  ShortText block;
  ASSERT_TRUE(client.BeginBalanceRequest("", "", terms, entries[1], opResult, block))
      << std::hex << client.ResultCode;
  EXPECT_EQ(block.substr(0, 2), H("0B 00"));
  int attempts = 0;
  ASSERT_TRUE(client.VerifyAccountPin(PinOf("5678"), attempts));
  EXPECT_EQ(attempts, -1);
  ShortText data;
  ASSERT_TRUE(client.InitBalanceRequest(H("01 00 00 00 00 00 00 00 00 00"), data, opResult))
      << std::hex << client.ResultCode;
  const std::uint16_t atc = ReadBigEndian16(data.data() + 34);
  BankOutcome outcome;
  ASSERT_TRUE(client.VerifyAmount(
      card.Signed(MacDomain::BalanceAnswer, atc,
                  Word(atc) + H("90 00") + DWord(1234567) + std::string(10, '\0')),
      outcome));
  EXPECT_TRUE(outcome.Approved);
  EXPECT_EQ(client.Operation.Check.AmountValue(), 1234567u);
}

TEST_P(AccountTest, LoadingAndItsRecovery) {
  VirtualCard card(GetParam());
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify());
  const ShortText terms = Today() + H("12 00");
  InstrumentRecords entries;
  ASSERT_TRUE(client.LoadInstruments(terms, entries));
  ASSERT_FALSE(entries.empty());
  LoadBegin begin;
  ASSERT_TRUE(client.BeginLoad("", "", terms, entries[0], begin)) << std::hex << client.ResultCode;
  EXPECT_EQ(begin.LargestLoad, 300000u);
  int attempts = 0;
  ASSERT_TRUE(client.VerifyAccountPin(PinOf("5678"), attempts));

  const ShortText input = H("00 00 00 2A") + H("0E 0F 10 00") + H("C1 C2 C3 C4") + H("01") +
                          H("B1 B2 B3 B4 B5 B6 B7 B8") + begin.LoadBlock.substr(14, 2) +
                          std::string(10, '\0');
  ASSERT_TRUE(client.StoreOrderTerms(OrderTerms()));
  ShortText data;
  std::uint16_t opResult = 0;
  ASSERT_TRUE(client.InitLoad(input, 5000, data, opResult)) << std::hex << client.ResultCode;
  ASSERT_EQ(data.size(), 57u);
  const std::uint16_t atc = ReadBigEndian16(data.data() + 36);
  OperationRecord saved;
  client.SnapshotOperation(saved);

  ShortText log;
  BankOutcome outcome;
  ASSERT_TRUE(client.CreditPurse(
      card.Signed(MacDomain::CreditAnswer, atc, Word(atc) + H("90 00 D1 D2 D3 D4 D5 D6")), log,
      outcome))
      << std::hex << client.ResultCode;
  EXPECT_TRUE(outcome.Approved);
  EXPECT_EQ(client.Operation.Check.LoadLogStatus(), 0x1F);
  ASSERT_TRUE(client.RefreshInstrument(entries[0]));
  EXPECT_EQ(entries[0].BalanceValue(), 155000u);

  ASSERT_TRUE(card.Reinsert());
  ASSERT_TRUE(client.RecoverLoad(saved, log, outcome)) << std::hex << client.ResultCode;
  EXPECT_TRUE(outcome.Approved);
  EXPECT_TRUE(outcome.Confirmed);
}

TEST_P(AccountTest, LockAtTheBanksDemand) {
  VirtualCard card(GetParam());
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify());
  const ShortText key = Today() + H("12 00") + H("00 00 00 07");
  std::string response;
  ASSERT_TRUE(client.LockCard(key, response)) << std::hex << client.ResultCode;
  const std::size_t records = GetParam() == CardProfileKind::Older ? 2 : 3;
  EXPECT_EQ(response.size(), 17u + 27u * records);
  EXPECT_EQ(response.substr(8, 9), key);

  ASSERT_TRUE(card.Reinsert());
  EXPECT_EQ(client.Blocked, 1);
  std::uint16_t opResult = 0;
  EXPECT_FALSE(client.CheckPaymentCard(opResult));
  EXPECT_EQ(opResult, kOpCardBlocked);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AccountTest,
                         ::testing::Values(CardProfileKind::Older, CardProfileKind::Newer),
                         [](const auto& p) { return std::string(KindName(p.param)); });

// ---- PINs --------------------------------------------------------------------------------------

TEST_F(VirtualCardTest, WrongPinThenChange) {
  VirtualCard card(CardProfileKind::Newer);
  TClient& client = card.client;
  ASSERT_TRUE(card.Identify());
  InstrumentRecords list;
  ASSERT_TRUE(client.ReadInstruments(list));
  ASSERT_TRUE(client.ChangePin(list[0], true, PinOf("1234") + PinOf("4321")))
      << std::hex << client.ResultCode;
  int attempts = 0;
  ASSERT_TRUE(client.VerifyPin(PinOf("1234"), list[0], attempts));
  EXPECT_EQ(attempts, 2);
  ASSERT_TRUE(client.VerifyPin(PinOf("4321"), list[0], attempts));
  EXPECT_EQ(attempts, -1);

  EXPECT_FALSE(client.ChangePin(list[0], false, PinOf("0000") + PinOf("1111")));
  EXPECT_EQ(client.ResultCode & 0xFFF0, 0x63C0);
}

}  // namespace
}  // namespace rudiv::test
