#pragma once
// The simulated RUDIV server without its HTTP clothes: the merchant's orders, the issuers'
// account and loading documents, and the operation link, on which it stands in for the bank and
// the payment system. It keys every link from the card's authentication data exactly as the
// simulated card does, checks every signature the card makes, signs what the card checks, keeps
// its books in the ledger and decides by the scenario's rules. The scenario's faults change
// what an exchange delivers; the HTTP layer carries that out.
//
// All calls may come from several HTTP worker threads; one lock keeps them one at a time.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "server/Packets.h"
#include "testserver/Ledger.h"
#include "testserver/Scenario.h"

namespace rudiv::vcard {
enum class MacDomain : std::uint8_t;
}  // namespace rudiv::vcard

namespace rudiv::testserver {

// How the HTTP layer delivers an answer.
enum class Delivery {
  Answer,  // the body, after the delay
  Drop,    // the connection is closed without any answer
  Empty,   // an empty body
};

struct HttpOutcome {
  int status = 200;
  std::string body;
  Delivery delivery = Delivery::Answer;
  std::chrono::milliseconds delay{0};
};

// A merchant's order as the merchant registers it. Texts are cp1251.
struct OrderRequest {
  std::uint32_t number = 0;
  std::int64_t amount = 0;  // minor units
  std::string description;
  std::string text1;
  std::string text2;
  std::string url;  // the operation URL the document names
};

class PaymentServer {
 public:
  // masterKey: 16 bytes. clock: the server's "now" (empty: the system clock); it is read from the
  // HTTP worker threads.
  PaymentServer(std::unique_ptr<Ledger> ledger, std::string masterKey, Clock clock = {});
  ~PaymentServer();
  PaymentServer(const PaymentServer&) = delete;
  PaymentServer& operator=(const PaymentServer&) = delete;

  // The operation URL that account and loading documents name.
  void SetOperationUrl(const std::string& url);

  // ---- merchant and issuers
  // Registers the order and gives its document (hex text of a plain reply); false with a reason
  // when the order cannot be carried by a document.
  bool CreateOrder(const OrderRequest& order, std::string& document, std::string& error);
  // A GET of <base><issuer>.rudiv?<query>; query "ClientAccountRequest" or
  // "ClientLoadingRequest".
  HttpOutcome Document(const std::string& issuer, const std::string& query);

  // ---- the operation link: one request (hex text) in, its answer out
  HttpOutcome Operation(const std::string& request);

  // ---- scenario
  void ApplyScenario(const Scenario& scenario);  // replaces settings, rules and faults
  bool SetSettings(const Fields& fields, std::string& error);
  void AddRule(const Rule& rule);
  void AddFault(const Fault& fault);
  void ClearRulesAndFaults();
  bool SetAccount(const AccountSetting& account);
  ServerSettings Settings();
  std::vector<Rule> Rules();
  std::vector<Fault> Faults();

  // The server as just started on an empty ledger: books, links, settings, rules, faults and
  // clock moves all gone; the operation URL stays. False when the ledger could not be emptied.
  bool StartAfresh();

  // Moves the server's clock (recovery windows, dates sent to the card) forward.
  void AdvanceClock(std::chrono::seconds by);

  // ---- the books, for tests and the admin interface
  std::vector<OperationRow> Operations();
  std::vector<AccountRow> Accounts();
  std::vector<EntryRow> Entries();
  std::vector<NoticeRow> Notices();
  std::vector<ExchangeRow> Exchanges();
  // The account of a card, opened with the opening balance when it is new.
  AccountRow Account(const std::string& serial);

 private:
  struct Session;
  struct Answer;

  // PaymentServer.cpp: clock, link identifiers, rules and faults.
  std::int64_t NowMs() const;
  std::string NewLinkId();
  // The rule that decides this step for this card, if any; its count is used up.
  const Rule* Decide(Step step, const std::string& serial);
  Fault* MatchFault(Step step);

  // PaymentServerLink.cpp: the steps every operation shares.
  Answer Dispatch(Step step, const TRxdPacket& packet, bool enciphered, Session* session,
                  OperationRow& op);
  Answer Open(const TRxdPacket& packet, const std::string& link, OperationRow& op);
  Answer Identify(OperationRow& op);
  Answer Confirm(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer Status(const TRxdPacket& packet, OperationRow& op);
  Answer Notice(const TRxdPacket& packet, bool enciphered, const std::string& link);
  Answer Final(OperationRow& op, const char* state);
  std::string OrderTerms(const OperationRow& op) const;

  // PaymentServerPurchase.cpp: purse and check purchases.
  Answer Purchase(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer Debit(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer Complete(const TRxdPacket& packet, OperationRow& op);

  // PaymentServerAccount.cpp: account operations and loading.
  Answer Bank(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer PaymentLog(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer LoadRequest(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer Load(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer LoadLog(const TRxdPacket& packet, Session& session, OperationRow& op);
  // What the bank says to a step of this card: status stays approved unless a rule declines or
  // sets it; a refusing rule's refusal is the result.
  std::optional<Answer> BankRule(Step step, const Session& session, OperationRow& op,
                                 std::uint16_t& status);
  // The bank's answer signed for the card under tag; the operation is banked with status.
  Answer Banked(const Session& session, std::uint16_t atc, vcard::MacDomain domain, PacketTag tag,
                std::string answer, std::uint16_t status, OperationRow& op);

  // PaymentServerCorrection.cpp: recovery of a purchase and the card lock.
  Answer Lock(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer Correction(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer Correct(const TRxdPacket& packet, Session& session, OperationRow& op);
  Answer Corrected(OperationRow& op);

  std::mutex mutex_;
  std::unique_ptr<Ledger> ledger_;
  std::string masterKey_;
  std::string operationUrl_;
  ServerSettings settings_;
  std::vector<Rule> rules_;
  std::vector<Fault> faults_;
  std::map<std::string, std::unique_ptr<Session>> sessions_;  // by link identifier
  Clock clock_;
  std::int64_t clockOffsetMs_ = 0;
};

}  // namespace rudiv::testserver
