// The operation link of the simulated server against the simulated card, in-process: the link is
// keyed as the card keys it, the card accepts what the server signs and the server accepts only
// what the card signs, and the books follow the money.
#include <gtest/gtest.h>

#include "LinkHelpers.h"
#include "common/Bytes.h"
#include "common/Numbers.h"
#include "testserver/Ledger.h"

namespace rudiv::testserver::testing {
namespace {

constexpr std::uint32_t kAmount = 1250;
constexpr std::size_t kPurse = 0;

std::string MasterKey() {
  std::string key;
  ParseHex(vcard::kDemoMasterKeyHex, key);
  return key;
}

// Four bytes big-endian, for comparing amounts inside card and server blocks.
std::string Be32Bytes(std::uint32_t value) {
  std::string out;
  PutBigEndian32(out, value);
  return out;
}

// Members are built in declaration order: folder_ first, since the card file and the ledger file
// live in it; server_ stays null until the constructor body, which works because the send function
// reads it only when called.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest()
      : card_(folder_.File("card.ini"), vcard::CardProfileKind::Newer),
        client_([this](const std::string& request) { return server_->Operation(request).body; }) {
    std::string error;
    auto ledger = Ledger::Open(folder_.File("ledger.db"), error);
    EXPECT_TRUE(ledger) << error;
    server_ = std::make_unique<PaymentServer>(std::move(ledger), MasterKey());
    server_->SetOperationUrl("http://127.0.0.1:9/operation");
  }

  void StartOrder(std::uint32_t amount = kAmount) {
    OrderRequest order;
    order.number = 77;
    order.amount = amount;
    order.description = "Order";
    order.text1 = "Shop";
    order.url = "http://127.0.0.1:9/operation";
    std::string document, error;
    // The returned document starts the client's link, so each test begins with a fresh link
    // identifier.
    ASSERT_TRUE(server_->CreateOrder(order, document, error)) << error;
    client_.StartFrom(document);
  }
  void StartDocument(const char* query) {
    const HttpOutcome outcome = server_->Document("00012301", query);
    ASSERT_EQ(outcome.status, 200);
    client_.StartFrom(outcome.body);
  }

  TRxdPacket Send(const TTxdPacket& request) {
    TRxdPacket reply;
    // A reply that fails to parse is reported with its fault value, and the partly filled reply is
    // still returned.
    EXPECT_TRUE(client_.Exchange(request, reply)) << static_cast<int>(reply.fault);
    return reply;
  }
  std::string SendFor(PacketTag tag, const std::string& value, PacketTag answer) {
    const TRxdPacket reply = Send(RequestWith(tag, value));
    std::string block;
    // When the answer block is missing the result is empty and the refusal code is logged, so
    // later steps see empty input.
    EXPECT_TRUE(GetBlock(reply, answer, block)) << "refusal " << RefusalCode(reply);
    return block;
  }

  // The link opening: the card's authentication data out, the server's data in, the card keys
  // the link. Gives the plain reply.
  TRxdPacket OpenLink() {
    auth_ = card_.AuthData();
    TTxdPacket request;
    AddOperationCode(request, 100);
    SetBlock(request, PacketTag::DF03, auth_);
    const TRxdPacket reply = Send(request);
    std::string serverData;
    // Only a reply carrying the server's DF03 keys the link; a refusal leaves it plain and is
    // returned, which the tests expecting code 9 read.
    if (GetBlock(reply, PacketTag::DF03, serverData)) {
      client_.SetKey(card_.LinkKey(auth_, serverData));
    }
    return reply;
  }

  // Link opening and identification; the reply of the identification (the order).
  TRxdPacket OpenAndIdentify() {
    OpenLink();
    TTxdPacket request;
    SetClientInfo(request, 0x00012301, 0x02000123, "VUZI 0.1.0, test");
    TRxdPacket reply = Send(request);
    std::string terms;
    // These give the date and time used by InitAccount, InitLoad and the lock key: bytes 7–9 and
    // 10–11 of DF05, or the first five bytes of DF41 or DF51.
    if (GetBlock(reply, PacketTag::DF05, terms)) {
      date_ = terms.substr(7, 3);
      time_ = terms.substr(10, 2);
    } else if (GetBlock(reply, PacketTag::DF41, terms) || GetBlock(reply, PacketTag::DF51, terms)) {
      date_ = terms.substr(0, 3);
      time_ = terms.substr(3, 2);
    }
    return reply;
  }

  // A purse payment up to the server's approval of the debit (DF0B).
  std::string PurseUntilApproval() {
    OpenAndIdentify();
    card_.SelectInstrument(kPurse);
    // Purse payments use class 0x08 here; the account payment uses 0x0A and the balance request
    // 0x0B.
    TTxdPacket confirm = RequestWith(PacketTag::DF07, card_.DataBlock(0x08));
    const TRxdPacket reply = Send(confirm);
    std::string df09;
    EXPECT_TRUE(GetBlock(reply, PacketTag::DF09, df09)) << "refusal " << RefusalCode(reply);
    std::uint16_t sw = 0;
    // The card's purchase answer becomes the DF0A block; a wrong status only fails the expectation
    // and sends an empty block.
    const std::string df0a = card_.InitPurchase(df09, sw);
    EXPECT_EQ(sw, 0x9000);
    return SendFor(PacketTag::DF0A, df0a, PacketTag::DF0B);
  }
  std::string CardDebit(const std::string& df0b) {
    // The card's answer to the approval is the signed debit proof sent as DF0C.
    return card_.Must(Hex("E0 54 00 00 12") + df0b + '\0');
  }
  // Debit proof to the server, completion on the card, completion to the server.
  TRxdPacket FinishPurse(const std::string& df0c) {
    const std::string df0d = SendFor(PacketTag::DF0C, df0c, PacketTag::DF0D);
    // The card completes with the first six bytes of DF0D; the server is then told the purse step
    // ended, with the single byte 01.
    card_.Must(Hex("E0 5C 00 00 06") + df0d.substr(0, 6));
    return Send(RequestWith(PacketTag::DF0E, std::string(1, '\x01')));
  }

  // The purse's recovery: a new link opening on the same identifier, then the correction.
  // Gives the reply to the correction state.
  TRxdPacket RecoverPurseStart() {
    // Recovery reuses the old link identifier with a fresh opening, so the server must still find
    // the link.
    client_.Restart();
    OpenLink();
    card_.SelectInstrument(kPurse);
    // The card's kept state goes to the server as DF12; the reply is returned so tests can read
    // DF13 or a refusal.
    const std::string state = card_.Must(Hex("E0 50 02 00 00"));
    return Send(RequestWith(PacketTag::DF12, state));
  }
  TRxdPacket RecoverPurseFinish(const TRxdPacket& correction) {
    std::string df13;
    EXPECT_TRUE(GetBlock(correction, PacketTag::DF13, df13));
    // The card answers the correction with a proof; DF14 must yield DF15 before DF16 closes the
    // recovery.
    const std::string proof = card_.Must(Hex("E0 52 01 00 06") + df13 + '\0');
    SendFor(PacketTag::DF14, proof, PacketTag::DF15);
    return Send(RequestWith(PacketTag::DF16, std::string(1, '\x01')));
  }

  // An account payment up to the bank's answer (DF40).
  std::string AccountUntilBank(std::uint32_t amount = kAmount) {
    StartOrder(amount);
    OpenAndIdentify();
    card_.SelectInstrument(kPurse);
    // Account operations verify PIN 5678 with the account flag; the purse payment does not.
    card_.VerifyPin(true, "5678");
    const std::string df42 = SendFor(PacketTag::DF07, card_.DataBlock(0x0A), PacketTag::DF42);
    std::uint16_t sw = 0;
    const std::string df43 = card_.InitAccount(0x0A, amount, date_, time_, df42, sw);
    EXPECT_EQ(sw, 0x9000);
    return SendFor(PacketTag::DF43, df43, PacketTag::DF40);
  }
  std::uint16_t CardTakesBankAnswer(const std::string& df40) {
    std::uint16_t sw = 0;
    // Send rather than Must, because tests expect the card to refuse some bank answers with status
    // words other than 0x9000.
    card_.Send(Hex("E0 5E 00 00 20") + df40, sw);
    return sw;
  }
  std::string PaymentLog() { return card_.Must(Hex("E0 32 00 01 00")); }

  // A loading up to the bank's answer (DF55).
  std::string LoadUntilBank(std::uint32_t amount) {
    StartDocument("ClientLoadingRequest");
    OpenAndIdentify();
    card_.SelectInstrument(kPurse);
    card_.VerifyPin(true, "5678");
    const TRxdPacket approval = Send(LoadRequest(amount));
    std::string df53;
    EXPECT_TRUE(GetBlock(approval, PacketTag::DF53, df53)) << RefusalCode(approval);
    std::uint16_t sw = 0;
    const std::string df54 = card_.InitLoad(df53, amount, date_, time_, sw);
    EXPECT_EQ(sw, 0x9000);
    return SendFor(PacketTag::DF54, df54, PacketTag::DF55);
  }
  TTxdPacket LoadRequest(std::uint32_t amount) {
    TTxdPacket request;
    EXPECT_TRUE(SetLoadRequest(request, card_.LoadBlock(), amount));
    return request;
  }
  std::string LoadLog() { return card_.Must(Hex("E0 32 01 01 00")); }

  OperationRow Operation() {
    const std::vector<OperationRow> rows = server_->Operations();
    EXPECT_FALSE(rows.empty());
    // The newest operation row, or a default row when there is none so the test can go on.
    return rows.empty() ? OperationRow{} : rows.back();
  }
  std::vector<EntryRow> Entries() { return server_->Entries(); }
  std::int64_t AccountBalance() { return server_->Account(card_.Serial()).balance; }

  TempFolder folder_;
  CardSide card_;
  std::unique_ptr<PaymentServer> server_;
  ClientLink client_;
  std::string auth_;
  std::string date_, time_;
};

TEST_F(LinkTest, PurseOrderIsPaidAndBooked) {
  StartOrder();
  const std::uint32_t before = card_.Balance(kPurse);
  const TRxdPacket order = OpenAndIdentify();

  // The identification reply opened under the card's key: both sides hold the same link key.
  TTlvInvoice invoice;
  ASSERT_TRUE(GetInvoice(order, invoice));
  EXPECT_EQ(invoice.orderNumber, 77u);
  EXPECT_EQ(invoice.amount, static_cast<std::int32_t>(kAmount));
  EXPECT_EQ(invoice.text, "Order");
  TTlvVendor vendor;
  ASSERT_TRUE(GetVendor(order, vendor));
  EXPECT_EQ(vendor.text, std::string("Shop\0", 5));
  TlvTiming timing;
  ASSERT_TRUE(GetTiming(order, timing));
  // The recovery window is 1800 seconds; RecoveryAfterTheWindowFindsNoLink waits 1801.
  EXPECT_EQ(timing.recoveryWindowSeconds, 1800);

  card_.SelectInstrument(kPurse);
  const std::string df09 = SendFor(PacketTag::DF07, card_.DataBlock(0x08), PacketTag::DF09);
  // DF09 carries the order amount big-endian in bytes 2 to 5: 1250 appears as 00 00 04 E2.
  EXPECT_EQ(df09.substr(2, 4), Be32Bytes(kAmount));
  std::uint16_t sw = 0;
  const std::string df0b = SendFor(PacketTag::DF0A, card_.InitPurchase(df09, sw), PacketTag::DF0B);
  const TRxdPacket final = FinishPurse(CardDebit(df0b));
  // Status starts nonzero so only a status read from the reply can make it 0.
  std::uint32_t status = 1;
  EXPECT_TRUE(GetFinalStatus(final, status));
  EXPECT_EQ(status, 0u);

  // The purse drops by 1250, and one done purse-payment entry names this card's serial.
  EXPECT_EQ(card_.Balance(kPurse), before - kAmount);
  EXPECT_EQ(Operation().state, "completed");
  const std::vector<EntryRow> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, kPursePayment);
  EXPECT_EQ(entries[0].amount, kAmount);
  EXPECT_EQ(entries[0].state, "done");
  EXPECT_EQ(entries[0].serial, card_.Serial());
}

TEST_F(LinkTest, NoteOfTheSettingsEndsTheFinalReply) {
  std::string error;
  // A note in the settings must end the final reply of a completed purse payment.
  ASSERT_TRUE(server_->SetSettings({{"note", "Спасибо"}}, error)) << error;
  StartOrder();
  const TRxdPacket final = FinishPurse(CardDebit(PurseUntilApproval()));
  ShortText note;
  ASSERT_TRUE(GetNote(final, note));
  EXPECT_EQ(note, "\xD1\xEF\xE0\xF1\xE8\xE1\xEE");  // cp1251
}

TEST_F(LinkTest, PaidOrderCannotBeRunAgain) {
  StartOrder();
  FinishPurse(CardDebit(PurseUntilApproval()));
  // Identifying again on the same link identifier after completion is refused with code 6, and the
  // books keep one entry.
  client_.Restart();
  OpenLink();
  TTxdPacket request;
  SetClientInfo(request, 0, 0, "again");
  EXPECT_EQ(RefusalCode(Send(request)), 6u);
  EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(LinkTest, ApprovedPurchaseIsNotStartedAgainWithoutRecovery) {
  // The card may already have debited: a second run must not forget the first.
  StartOrder();
  PurseUntilApproval();
  client_.Restart();
  OpenLink();
  TTxdPacket request;
  SetClientInfo(request, 0, 0, "again");
  // Refused with code 6 just as after completion.
  EXPECT_EQ(RefusalCode(Send(request)), 6u);
}

TEST_F(LinkTest, ServerStartedAfreshKeepsNothingOfBefore) {
  std::string error;
  ASSERT_TRUE(server_->SetSettings({{"note", "x"}}, error)) << error;
  StartOrder();
  FinishPurse(CardDebit(PurseUntilApproval()));
  const std::int64_t firstId = Operation().id;
  ASSERT_TRUE(server_->StartAfresh());
  EXPECT_TRUE(server_->Operations().empty());
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(server_->Exchanges().empty());
  EXPECT_TRUE(server_->Accounts().empty());
  EXPECT_TRUE(server_->Settings().note.empty());
  // The link of before is unknown; a new order is numbered as on a new server.
  client_.Restart();
  EXPECT_EQ(RefusalCode(OpenLink()), 9u);
  StartOrder();
  // Identifiers start over after StartAfresh: the new order gets the first one's id, unlike a
  // ledger reopen, where ids keep growing.
  EXPECT_EQ(Operation().id, firstId);
}

TEST_F(LinkTest, UnknownLinkIsNotRecognised) {
  StartOrder();
  // An identifier the server never issued is refused with code 9 at the link opening.
  client_.link.linkId = std::string(8, '\x5A');
  EXPECT_EQ(RefusalCode(OpenLink()), 9u);
}

TEST_F(LinkTest, ReplayedRequestIsRefusedAndBooksNothingTwice) {
  StartOrder();
  const std::string df0c = CardDebit(PurseUntilApproval());
  Send(RequestWith(PacketTag::DF0C, df0c));
  // The exact bytes just sent, counter included, are posted again straight to the server.
  const std::string replayed = client_.LastRequest();
  const HttpOutcome again = server_->Operation(replayed);
  // The reply goes under the same key; the client would not take its counter, so read it as
  // the server built it.
  TRxdPacket reply;
  ServerLink link = client_.link;
  // Clearing counterSet on a copy leaves the client's own link untouched.
  link.counterSet = false;
  ASSERT_TRUE(ParseReply(reply, again.body, true, link));
  // Code 7 for the replay, and still one booked entry.
  EXPECT_EQ(RefusalCode(reply), 7u);
  EXPECT_EQ(Entries().size(), 1u);
}

// A card message whose signature does not hold is refused with "the server did not take the
// card" and moves no money.
enum class Signed { Purchase, Debit, Bank, Load, PaymentLog };

class SignatureTest : public LinkTest, public ::testing::WithParamInterface<Signed> {};

TEST_P(SignatureTest, DamagedSignatureIsRefused) {
  PacketTag tag = PacketTag::DF0A;
  std::string block;
  // Each case drives the flow until the card has produced the signed block under test and sets the
  // tag it is sent under; the purchase keeps the default DF0A.
  switch (GetParam()) {
    case Signed::Purchase: {
      StartOrder();
      OpenAndIdentify();
      card_.SelectInstrument(kPurse);
      const std::string df09 = SendFor(PacketTag::DF07, card_.DataBlock(0x08), PacketTag::DF09);
      std::uint16_t sw = 0;
      block = card_.InitPurchase(df09, sw);
      break;
    }
    case Signed::Debit:
      StartOrder();
      // The debit proof is produced but not sent, so the damaged copy is the first DF0C the server
      // sees.
      block = CardDebit(PurseUntilApproval());
      tag = PacketTag::DF0C;
      break;
    case Signed::Bank: {
      StartOrder();
      OpenAndIdentify();
      card_.SelectInstrument(kPurse);
      card_.VerifyPin(true, "5678");
      const std::string df42 = SendFor(PacketTag::DF07, card_.DataBlock(0x0A), PacketTag::DF42);
      std::uint16_t sw = 0;
      block = card_.InitAccount(0x0A, kAmount, date_, time_, df42, sw);
      tag = PacketTag::DF43;
      break;
    }
    case Signed::Load: {
      StartDocument("ClientLoadingRequest");
      OpenAndIdentify();
      card_.SelectInstrument(kPurse);
      card_.VerifyPin(true, "5678");
      std::string df53;
      EXPECT_TRUE(GetBlock(Send(LoadRequest(5000)), PacketTag::DF53, df53));
      std::uint16_t sw = 0;
      block = card_.InitLoad(df53, 5000, date_, time_, sw);
      tag = PacketTag::DF54;
      break;
    }
    case Signed::PaymentLog:
      // The card takes the bank's answer before its payment log is read.
      CardTakesBankAnswer(AccountUntilBank());
      block = PaymentLog();
      tag = PacketTag::DF08;
      break;
  }
  ASSERT_FALSE(block.empty());
  const std::vector<EntryRow> before = Entries();
  std::string damaged = block;
  // Flipping the lowest bit of the last byte changes the block without changing its length.
  damaged[damaged.size() - 1] ^= 0x01;
  EXPECT_EQ(RefusalCode(Send(RequestWith(tag, damaged))), 8u);
  const std::vector<EntryRow> after = Entries();
  ASSERT_EQ(after.size(), before.size());
  // Equal counts and states show the refusal moved no money.
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].state, before[i].state);
}

INSTANTIATE_TEST_SUITE_P(Messages, SignatureTest,
                         ::testing::Values(Signed::Purchase, Signed::Debit, Signed::Bank,
                                           Signed::Load, Signed::PaymentLog));

TEST_F(LinkTest, RuleRefusesAtConfirmationWithCodeAndQualifier) {
  Rule rule;
  rule.step = Step::Confirm;
  rule.action = RuleAction::Refuse;
  rule.code = 107;
  // Code and qualifier set on the rule reach the client through the refusal.
  rule.qualifier = 0xAAAA;
  server_->AddRule(rule);
  StartOrder();
  OpenAndIdentify();
  std::uint16_t qualifier = 0;
  EXPECT_EQ(RefusalCode(Send(RequestWith(PacketTag::DF07, card_.DataBlock(0x08))), &qualifier),
            107u);
  EXPECT_EQ(qualifier, 0xAAAA);
  EXPECT_EQ(Operation().state, "refused");
}

TEST_F(LinkTest, DeclinedPurchaseBlocksTheCard) {
  Rule rule;
  rule.step = Step::Confirm;
  rule.action = RuleAction::Decline;
  server_->AddRule(rule);
  StartOrder();
  OpenAndIdentify();
  const std::string key = SendFor(PacketTag::DF07, card_.DataBlock(0x08), PacketTag::DF0F);
  // Declining at confirmation answers DF0F instead of DF09: nine bytes whose first five are the
  // date and time from identification.
  ASSERT_EQ(key.size(), 9u);
  EXPECT_EQ(key.substr(0, 5), date_ + time_);
  TTxdPacket lock;
  // The card's lock answers, wrapped by SetLockResponse, must end the link with a final status and
  // block both the card and its server account.
  ASSERT_TRUE(SetLockResponse(lock, card_.LockResponse(key)));
  std::uint32_t status = 1;
  EXPECT_TRUE(GetFinalStatus(Send(lock), status));
  EXPECT_TRUE(card_.Engine().State().blocked);
  EXPECT_TRUE(server_->Account(card_.Serial()).blocked);
  EXPECT_EQ(Operation().state, "blocked");
}

TEST_F(LinkTest, AccountPaymentTakesTheAccountOnce) {
  const std::int64_t before = AccountBalance();
  const std::string df40 = AccountUntilBank();
  // DF40 bytes 2 and 3 are 90 00, the same value the card then returns as its status word.
  EXPECT_EQ(df40.substr(2, 2), Hex("90 00"));
  EXPECT_EQ(CardTakesBankAnswer(df40), 0x9000);
  // The card's payment log closes the bank step with DF59, then status 0 ends the operation.
  SendFor(PacketTag::DF08, PaymentLog(), PacketTag::DF59);
  TTxdPacket status;
  SetStatus(status, 0);
  std::uint32_t final = 1;
  EXPECT_TRUE(GetFinalStatus(Send(status), final));
  EXPECT_EQ(AccountBalance(), before - kAmount);
  EXPECT_EQ(Operation().state, "completed");
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].kind, kAccountPayment);
}

TEST_F(LinkTest, ShortAccountIsRefusedByTheBank) {
  // The account is one short of the 1250 the order asks for.
  server_->SetAccount({card_.Serial(), kAmount - 1, false});
  const std::string df40 = AccountUntilBank();
  // The card gets the bank's refusal as status word 0x9711; nothing is taken and no entry is
  // written.
  EXPECT_EQ(CardTakesBankAnswer(df40), 0x9711);
  SendFor(PacketTag::DF08, PaymentLog(), PacketTag::DF59);
  EXPECT_EQ(AccountBalance(), kAmount - 1);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(LinkTest, DeclinedAccountPaymentEndsWithTheCardBlocked) {
  Rule rule;
  rule.step = Step::Bank;
  rule.action = RuleAction::Decline;
  server_->AddRule(rule);
  const std::int64_t before = AccountBalance();
  // A decline at the bank step gives the card status 0x9701.
  EXPECT_EQ(CardTakesBankAnswer(AccountUntilBank()), 0x9701);
  SendFor(PacketTag::DF08, PaymentLog(), PacketTag::DF59);
  TTxdPacket lock;
  // Here the test assembles the lock key from the identification's date and time and four fixed
  // bytes, instead of receiving it as DF0F.
  ASSERT_TRUE(SetLockResponse(lock, card_.LockResponse(date_ + time_ + Hex("01 00 00 01"))));
  std::uint32_t status = 1;
  EXPECT_TRUE(GetFinalStatus(Send(lock), status));
  EXPECT_TRUE(server_->Account(card_.Serial()).blocked);
  EXPECT_EQ(AccountBalance(), before);
}

TEST_F(LinkTest, BalanceRequestGivesTheLedgersBalance) {
  server_->SetAccount({card_.Serial(), 123456, false});
  StartDocument("ClientAccountRequest");
  const TRxdPacket document = OpenAndIdentify();
  EXPECT_TRUE(IsPresent(document, PacketTag::DF41));
  card_.SelectInstrument(kPurse);
  card_.VerifyPin(true, "5678");
  const std::string df42 = SendFor(PacketTag::DF07, card_.DataBlock(0x0B), PacketTag::DF42);
  std::uint16_t sw = 0;
  // A balance request carries amount 0 and class 0x0B.
  const std::string df43 = card_.InitAccount(0x0B, 0, date_, time_, df42, sw);
  const std::string df44 = SendFor(PacketTag::DF43, df43, PacketTag::DF44);
  // The card turns DF44 into the balance, four bytes big-endian: 123456 is 00 01 E2 40.
  EXPECT_EQ(card_.Must(Hex("E0 56 00 00 16") + df44 + '\0'), Be32Bytes(123456));
  TTxdPacket status;
  SetStatus(status, 0);
  std::uint32_t final = 1;
  EXPECT_TRUE(GetFinalStatus(Send(status), final));
  EXPECT_EQ(Operation().state, "completed");
}

TEST_F(LinkTest, LoadingMovesMoneyFromAccountToCard) {
  const std::int64_t account = AccountBalance();
  const std::uint32_t purse = card_.Balance(kPurse);
  const std::string df55 = LoadUntilBank(5000);
  // The card applies the bank's DF55 before its load log is sent as DF56.
  card_.Must(Hex("E0 52 00 00 0E") + df55 + '\0');
  SendFor(PacketTag::DF56, LoadLog(), PacketTag::DF59);
  TTxdPacket status;
  SetStatus(status, 0);
  Send(status);
  // 5000 moves from the server's account onto the purse.
  EXPECT_EQ(card_.Balance(kPurse), purse + 5000);
  EXPECT_EQ(AccountBalance(), account - 5000);
  EXPECT_EQ(Operation().state, "completed");
}

TEST_F(LinkTest, LoadingOfNothingNeedsTheServersFlag) {
  StartDocument("ClientLoadingRequest");
  OpenAndIdentify();
  card_.SelectInstrument(kPurse);
  // A load of 0 is refused with code 1 when the test sets no server flag.
  EXPECT_EQ(RefusalCode(Send(LoadRequest(0))), 1u);
}

// ---- recoveries ---------------------------------------------------------------------------------

TEST_F(LinkTest, DebitUnknownToTheServerIsKeptByRecovery) {
  // The debit proof never reached the server; the card's kept proof shows the debit.
  StartOrder();
  const std::uint32_t before = card_.Balance(kPurse);
  // The card debits, but the proof is never sent, so the server has booked nothing.
  CardDebit(PurseUntilApproval());
  EXPECT_TRUE(Entries().empty());

  // The recovery books the debit as done and marks the operation recovered; the purse stays
  // debited once.
  const TRxdPacket final = RecoverPurseFinish(RecoverPurseStart());
  std::uint32_t status = 1;
  EXPECT_TRUE(GetFinalStatus(final, status));
  EXPECT_EQ(card_.Balance(kPurse), before - kAmount);
  EXPECT_EQ(Operation().state, "recovered");
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].state, "done");
}

TEST_F(LinkTest, DebitWithLostCompletionIsKeptByRecovery) {
  StartOrder();
  const std::uint32_t before = card_.Balance(kPurse);
  // The server sees the proof and answers DF0D, but the card never gets its completion.
  SendFor(PacketTag::DF0C, CardDebit(PurseUntilApproval()), PacketTag::DF0D);
  RecoverPurseFinish(RecoverPurseStart());
  EXPECT_EQ(card_.Balance(kPurse), before - kAmount);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].state, "done");
}

TEST_F(LinkTest, RecoveryCanGiveTheMoneyBack) {
  Rule rule;
  rule.step = Step::Correction;
  rule.action = RuleAction::GiveBack;
  // A GiveBack rule at the correction step makes the recovery return the money: purse restored,
  // entry reversed, operation cancelled.
  server_->AddRule(rule);
  StartOrder();
  const std::uint32_t before = card_.Balance(kPurse);
  SendFor(PacketTag::DF0C, CardDebit(PurseUntilApproval()), PacketTag::DF0D);
  RecoverPurseFinish(RecoverPurseStart());
  EXPECT_EQ(card_.Balance(kPurse), before);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].state, "reversed");
  EXPECT_EQ(Operation().state, "cancelled");
}

TEST_F(LinkTest, RecoveryWithoutDebitIsNotNeeded) {
  StartOrder();
  PurseUntilApproval();
  // With no debit on the card, recovery is refused with 0xFE0C and the approved operation ends
  // cancelled.
  EXPECT_EQ(RefusalCode(RecoverPurseStart()), 0xFE0Cu);
  EXPECT_EQ(Operation().state, "cancelled");
  EXPECT_TRUE(Entries().empty());
}

TEST_F(LinkTest, RecoveryOfACompletedPurchaseIsNotNeeded) {
  StartOrder();
  FinishPurse(CardDebit(PurseUntilApproval()));
  // A completed purchase is also refused with 0xFE0C and keeps its state.
  EXPECT_EQ(RefusalCode(RecoverPurseStart()), 0xFE0Cu);
  EXPECT_EQ(Operation().state, "completed");
}

TEST_F(LinkTest, RecoveryAfterTheWindowFindsNoLink) {
  StartOrder();
  CardDebit(PurseUntilApproval());
  // One second past the 1800-second window the link is gone, so the opening is refused with code
  // 9.
  server_->AdvanceClock(std::chrono::seconds(1801));
  client_.Restart();
  EXPECT_EQ(RefusalCode(OpenLink()), 9u);
}

TEST_F(LinkTest, RecoveryByAnotherCardIsRefused) {
  StartOrder();
  CardDebit(PurseUntilApproval());
  // An older-profile card opens the same link after money moved, which is refused with code 8.
  CardSide other(folder_.File("other.ini"), vcard::CardProfileKind::Older);
  client_.Restart();
  TTxdPacket request;
  AddOperationCode(request, 100);
  SetBlock(request, PacketTag::DF03, other.AuthData());
  EXPECT_EQ(RefusalCode(Send(request)), 8u);
}

TEST_F(LinkTest, AnotherCardMayTakeAnOrderUntilMoneyMoves) {
  StartOrder();
  OpenAndIdentify();
  CardSide other(folder_.File("other.ini"), vcard::CardProfileKind::Older);
  client_.Restart();
  TTxdPacket request;
  AddOperationCode(request, 100);
  SetBlock(request, PacketTag::DF03, other.AuthData());
  // Before any money moves, the server gives the other card its DF03, and the operation takes that
  // card's serial.
  EXPECT_TRUE(IsPresent(Send(request), PacketTag::DF03));
  EXPECT_EQ(Operation().serial, other.Serial());
}

TEST_F(LinkTest, AccountPaymentWhoseAnswerWasLostIsGivenBack) {
  // The bank took the money, but the card never saw the answer: its record says so.
  const std::int64_t before = AccountBalance();
  AccountUntilBank();
  // The bank step has already taken 1250 from the account before the card sees the answer.
  EXPECT_EQ(AccountBalance(), before - kAmount);
  client_.Restart();
  OpenLink();
  card_.SelectInstrument(kPurse);
  // The payment log of a card that never took the answer makes the server give the 1250 back and
  // reverse the entry.
  SendFor(PacketTag::DF08, PaymentLog(), PacketTag::DF59);
  EXPECT_EQ(AccountBalance(), before);
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].state, "reversed");
}

TEST_F(LinkTest, AccountPaymentTakenByTheCardStaysOnRecovery) {
  const std::int64_t before = AccountBalance();
  EXPECT_EQ(CardTakesBankAnswer(AccountUntilBank()), 0x9000);
  client_.Restart();
  OpenLink();
  card_.SelectInstrument(kPurse);
  SendFor(PacketTag::DF08, PaymentLog(), PacketTag::DF59);
  // Once the card has taken the answer, the same recovery leaves the account debited.
  EXPECT_EQ(AccountBalance(), before - kAmount);
}

TEST_F(LinkTest, LoadWhoseAnswerWasLostIsGivenBack) {
  const std::int64_t account = AccountBalance();
  const std::uint32_t purse = card_.Balance(kPurse);
  LoadUntilBank(5000);
  client_.Restart();
  OpenLink();
  card_.SelectInstrument(kPurse);
  // The load log of a card that never applied DF55 gives the 5000 back to the account; the purse
  // never received it.
  SendFor(PacketTag::DF56, LoadLog(), PacketTag::DF59);
  EXPECT_EQ(AccountBalance(), account);
  EXPECT_EQ(card_.Balance(kPurse), purse);
}

TEST_F(LinkTest, FailureNoticesAreRecordedPlainAndSealed) {
  StartOrder();
  TTxdPacket notice;
  SetResult(notice, 1, 0x6A82);
  Send(notice);  // before the link is keyed: plain
  OpenAndIdentify();
  SetResult(notice, 10, 0x9000);
  // The same notice after identification goes under the link key and is stored as enciphered, with
  // the link identifier.
  Send(notice);
  const std::vector<NoticeRow> notices = server_->Notices();
  ASSERT_EQ(notices.size(), 2u);
  // Notices are listed in the order received.
  EXPECT_EQ(notices[0].code, 1u);
  EXPECT_EQ(notices[0].cardStatus, 0x6A82);
  EXPECT_FALSE(notices[0].enciphered);
  EXPECT_EQ(notices[1].code, 10u);
  EXPECT_TRUE(notices[1].enciphered);
  EXPECT_EQ(HexText(notices[1].link), HexText(client_.link.linkId));
}

}  // namespace
}  // namespace rudiv::testserver::testing
