// The simulated server's frame: its clock, link identifiers, scenario and books.
#include "testserver/PaymentServer.h"

#include "common/Clock.h"
#include "testserver/PaymentServerParts.h"

namespace rudiv::testserver {

PaymentServer::PaymentServer(std::unique_ptr<Ledger> ledger, std::string masterKey, Clock clock)
    : ledger_(std::move(ledger)), masterKey_(std::move(masterKey)), clock_(std::move(clock)) {
  // The ledger reads the time through this callback, so it sees the same moved clock as the
  // server. The ledger is owned by the server and goes with it, so the captured this cannot
  // outlive it.
  ledger_->SetClock([this] { return NowMs(); });
}

PaymentServer::~PaymentServer() = default;

void PaymentServer::SetOperationUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  operationUrl_ = url;
}

bool PaymentServer::StartAfresh() {
  std::lock_guard lock(mutex_);
  settings_ = ServerSettings{};
  rules_.clear();
  faults_.clear();
  sessions_.clear();
  // Dropping the offset puts the clock back on the base clock; operationUrl_ is left as it is.
  clockOffsetMs_ = 0;
  return ledger_->Clear();
}

// Takes no lock of its own, so callers here call it with mutex_ held. The offset is the sum of all
// AdvanceClock moves: two moves of 30 s add 60000 ms.
std::int64_t PaymentServer::NowMs() const {
  return LocalMilliseconds(ClockNow(clock_)) + clockOffsetMs_;
}

void PaymentServer::AdvanceClock(std::chrono::seconds by) {
  std::lock_guard lock(mutex_);
  clockOffsetMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
}

std::string PaymentServer::NewLinkId() {
  OperationRow existing;
  std::string link;
  do {
    // A draw is thrown away when it equals the all-zero link, which Operation uses when it reads
    // no link, or when the ledger already has an operation under it.
    link = LeDWord(SystemRandom()) + LeDWord(SystemRandom());
  } while (link == Zeros(kLinkIdSize) || ledger_->FindOperation(link, existing));
  return link;
}

void PaymentServer::ApplyScenario(const Scenario& scenario) {
  std::lock_guard lock(mutex_);
  settings_ = scenario.settings;
  rules_ = scenario.rules;
  faults_ = scenario.faults;
  // Accounts are set on top of the ledger's existing ones; accounts the scenario does not name
  // stay as they are.
  for (const AccountSetting& account : scenario.accounts) {
    ledger_->SetAccount({account.serial, account.balance, account.blocked});
  }
}

bool PaymentServer::SetSettings(const Fields& fields, std::string& error) {
  std::lock_guard lock(mutex_);
  // Fields are applied to a copy, so a field that fails leaves the current settings untouched.
  ServerSettings changed = settings_;
  if (!ApplySettings(fields, changed, error)) return false;
  settings_ = changed;
  return true;
}

void PaymentServer::AddRule(const Rule& rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(rule);
}

void PaymentServer::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void PaymentServer::ClearRulesAndFaults() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  faults_.clear();
}

bool PaymentServer::SetAccount(const AccountSetting& account) {
  std::lock_guard lock(mutex_);
  return ledger_->SetAccount({account.serial, account.balance, account.blocked});
}

ServerSettings PaymentServer::Settings() {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::vector<Rule> PaymentServer::Rules() {
  std::lock_guard lock(mutex_);
  return rules_;
}

std::vector<Fault> PaymentServer::Faults() {
  std::lock_guard lock(mutex_);
  return faults_;
}

std::vector<OperationRow> PaymentServer::Operations() {
  std::lock_guard lock(mutex_);
  return ledger_->Operations();
}

std::vector<AccountRow> PaymentServer::Accounts() {
  std::lock_guard lock(mutex_);
  return ledger_->Accounts();
}

std::vector<EntryRow> PaymentServer::Entries() {
  std::lock_guard lock(mutex_);
  return ledger_->Entries();
}

std::vector<NoticeRow> PaymentServer::Notices() {
  std::lock_guard lock(mutex_);
  return ledger_->Notices();
}

std::vector<ExchangeRow> PaymentServer::Exchanges() {
  std::lock_guard lock(mutex_);
  return ledger_->Exchanges();
}

AccountRow PaymentServer::Account(const std::string& serial) {
  std::lock_guard lock(mutex_);
  return ledger_->Account(serial, settings_.openingBalance);
}

// Rules are tried in order and the first that fits wins. A count of 0 marks a spent rule, a
// negative count never runs down, and a count of 2 fits twice. An empty card fits every card. The
// pointer points into rules_.
const Rule* PaymentServer::Decide(Step step, const std::string& serial) {
  for (Rule& rule : rules_) {
    if (rule.step != step || rule.count == 0) continue;
    if (!rule.card.empty() && rule.card != serial) continue;
    if (rule.count > 0) --rule.count;
    return &rule;
  }
  return nullptr;
}

// Every live fault for this step, or for any step, adds this exchange to seen, even when it does
// not fire. Only the first whose seen has reached exchange fires and gives up one count: with
// exchange 3 and count 1, the third matching exchange fires.
Fault* PaymentServer::MatchFault(Step step) {
  Fault* firing = nullptr;
  for (Fault& fault : faults_) {
    if (fault.count <= 0 || !(fault.anyStep || fault.step == step)) continue;
    ++fault.seen;
    if (firing == nullptr && fault.seen >= fault.exchange) {
      --fault.count;
      firing = &fault;
    }
  }
  return firing;
}

}  // namespace rudiv::testserver
