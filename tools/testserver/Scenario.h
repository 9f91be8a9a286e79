#pragma once
// What a test (or a person trying the terminal) makes the server do: its settings, the bank's
// decisions (rules) and the faults it injects into exchanges. A scenario is INI text:
//
//   [server]
//   recovery_window = 1800      seconds the server keeps an interrupted operation recoverable
//   operation_timeout = 600     seconds the client allows for the operation
//   flags = 0                   option bits sent with the order (bit 1: a loading of 0 is allowed)
//   pin_threshold = 50000       purse payments above this need the PIN (minor units)
//   opening_balance = 1000000   balance of an account the first time its card is seen
//   terminal_id = 0x01000001
//   note = text                 note for the receipt in every final answer (UTF-8)
//   issuer_text = text          issuer's text of account and loading documents (UTF-8)
//
//   [account 0102030405AB]      a card's account, by card serial (12 hex digits)
//   balance = 5000
//   blocked = 0
//
//   [rule NAME]                 a decision of the bank or payment system
//   step = bank                 confirm, purchase, bank, load-request, load, correction
//   card = 0102030405AB         only for this card (default: every card)
//   action = decline            approve, decline (demand that the card be blocked),
//                               status (bank status word), refuse (code and qualifier),
//                               keep, give-back (correction)
//   status = 0x9711
//   code = 101
//   qualifier = 0xAAAA
//   count = 1                   times it applies (default: always)
//
//   [fault NAME]                an exchange that goes wrong
//   step = debit                the step it waits for (default: any)
//   exchange = 2                fire at the n-th matching exchange after it was set (default 1)
//   kind = drop                 refuse, link-unknown, fe0b, fe0c, delay, drop, empty, damage
//   code = 6                    refuse: code and qualifier
//   qualifier = 0
//   delay_ms = 3000
//   after = 1                   drop, empty: the server acts on the request first (default 0:
//                               the request is lost unseen)
//   count = 1                   how many exchanges in a row it hits (default 1)
//
// The admin interface takes the same names as request parameters.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rudiv::testserver {

// What an exchange does, told by the items of its request.
enum class Step {
  Open,         // DF03: the link opening, of an operation or of its recovery
  Identify,     // DF06: the client's identification; the answer is the order itself
  Confirm,      // DF07: the card's data block
  LoadRequest,  // DF52: the amount of a loading
  Purchase,     // DF0A: the purse's purchase initialisation
  Debit,        // DF0C: the purse's debit proof
  Complete,     // DF0E: the purse's completion
  Bank,         // DF43: the account payment or balance request for the bank
  Load,         // DF54: the load initialisation for the bank
  PaymentLog,   // DF08 alone: the card's account payment record
  LoadLog,      // DF56: the card's load record
  Status,       // DF59: the client's final status
  Lock,         // DF10: the card's lock response
  Correction,   // DF12: the purse's correction state
  Correct,      // DF14: the purse's correction proof
  Corrected,    // DF16: the end of a correction
  Notice,       // DF7E: the client's failure notice
  Document,     // an account or loading document
  Unreadable,   // a request that cannot be read, or holds none of the above
};

const char* StepName(Step step);
// False for a name that is not a step.
bool StepFromName(const std::string& name, Step& step);

struct ServerSettings {
  std::int32_t recoveryWindowSeconds = 1800;
  std::int32_t operationTimeoutSeconds = 600;
  std::uint8_t flags = 0;
  std::uint32_t pinThreshold = 50000;
  std::int64_t openingBalance = 1000000;
  std::uint32_t terminalId = 0x01000001;
  std::string note;        // cp1251
  std::string issuerText;  // cp1251
};

enum class RuleAction { Approve, Decline, Status, Refuse, Keep, GiveBack };

struct Rule {
  std::string name;
  Step step = Step::Confirm;
  std::string card;  // 6 bytes; empty: any card
  RuleAction action = RuleAction::Approve;
  std::uint16_t status = 0x9000;
  std::uint32_t code = 6;
  std::uint16_t qualifier = 0;
  int count = -1;  // below 0: no limit
};

enum class FaultKind { Refuse, Delay, Drop, Empty, Damage };

struct Fault {
  std::string name;
  bool anyStep = true;
  Step step = Step::Open;
  int exchange = 1;  // the n-th matching exchange
  FaultKind kind = FaultKind::Refuse;
  std::uint32_t code = 0;
  std::uint16_t qualifier = 0;
  int delayMs = 0;
  bool after = false;
  int count = 1;
  int seen = 0;  // matching exchanges so far
};

struct AccountSetting {
  std::string serial;  // 6 bytes
  std::int64_t balance = 0;
  bool blocked = false;
};

using Fields = std::map<std::string, std::string>;

// Each reads the named fields (texts in UTF-8); false with a reason on an unknown name or a
// value that does not read. Fields that are absent keep their values.
bool ApplySettings(const Fields& fields, ServerSettings& settings, std::string& error);
bool ReadRule(const Fields& fields, Rule& rule, std::string& error);
bool ReadFault(const Fields& fields, Fault& fault, std::string& error);
bool ReadAccount(const Fields& fields, AccountSetting& account, std::string& error);

struct Scenario {
  ServerSettings settings;
  std::vector<AccountSetting> accounts;
  std::vector<Rule> rules;
  std::vector<Fault> faults;
};

// Reads scenario text; false with a reason (section and key) on any fault.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);

// Names of actions and fault kinds, for listings.
const char* RuleActionName(RuleAction action);
const char* FaultKindName(FaultKind kind);

}  // namespace rudiv::testserver
