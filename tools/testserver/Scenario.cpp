#include "testserver/Scenario.h"

// Values are taken byte for byte (UTF-8 texts are converted by the fields that hold text). The
// packaged header keeps its template bodies behind SI_IMPLEMENTATION.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <array>
#include <utility>

#include "common/Cp1251.h"
#include "common/Numbers.h"

namespace rudiv::testserver {
namespace {

constexpr std::array<std::pair<Step, const char*>, 19> kStepNames = {{
    {Step::Open, "open"},
    {Step::Identify, "identify"},
    {Step::Confirm, "confirm"},
    {Step::LoadRequest, "load-request"},
    {Step::Purchase, "purchase"},
    {Step::Debit, "debit"},
    {Step::Complete, "complete"},
    {Step::Bank, "bank"},
    {Step::Load, "load"},
    {Step::PaymentLog, "payment-log"},
    {Step::LoadLog, "load-log"},
    {Step::Status, "status"},
    {Step::Lock, "lock"},
    {Step::Correction, "correction"},
    {Step::Correct, "correct"},
    {Step::Corrected, "corrected"},
    {Step::Notice, "notice"},
    {Step::Document, "document"},
    {Step::Unreadable, "unreadable"},
}};

// The steps at which the bank or payment system decides something.
bool IsDecisionStep(Step step) {
  switch (step) {
    case Step::Confirm:
    case Step::Purchase:
    case Step::Bank:
    case Step::LoadRequest:
    case Step::Load:
    case Step::Correction:
      return true;
    default:
      return false;
  }
}

// Reads the fields one by one; the first fault stops it with a reason.
class FieldReader {
 public:
  FieldReader(const Fields& fields, std::string& error) : fields_(fields), error_(error) {}

  bool Known(std::initializer_list<const char*> names) {
    for (const auto& [key, value] : fields_) {
      bool known = false;
      for (const char* name : names) known = known || key == name;
      if (!known) return Fail(key, "unknown name");
    }
    return true;
  }

  const std::string* Find(const char* name) const {
    const auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : &it->second;
  }

  template <typename T>
  bool Number(const char* name, T& value, std::int64_t low, std::int64_t high) {
    const std::string* text = Find(name);
    if (text == nullptr) return true;
    std::int32_t number = 0;
    if (!TextToInt(*text, number)) return Fail(name, "not a number");
    std::int64_t wide = number;
    // Hexadecimal values of 32 bits read as their unsigned pattern.
    if (wide < 0 && high > INT32_MAX && IsHexText(*text)) wide += std::int64_t{1} << 32;
    if (wide < low || wide > high) return Fail(name, "out of range");
    value = static_cast<T>(wide);
    return true;
  }

  bool Flag(const char* name, bool& value) {
    int number = value ? 1 : 0;
    if (!Number(name, number, 0, 1)) return false;
    value = number != 0;
    return true;
  }

  bool Text(const char* name, std::string& value) {
    const std::string* text = Find(name);
    if (text != nullptr) value = Utf8ToCp1251(*text);
    return true;
  }

  bool Serial(const char* name, std::string& value) {
    const std::string* text = Find(name);
    if (text == nullptr) return true;
    std::string bytes;
    if (!ParseHex(*text, bytes) || bytes.size() != 6) return Fail(name, "not 12 hex digits");
    value = bytes;
    return true;
  }

  bool StepName(const char* name, Step& step, bool& any) {
    const std::string* text = Find(name);
    if (text == nullptr) return true;
    if (*text == "any" || text->empty()) {
      any = true;
      return true;
    }
    if (!StepFromName(*text, step)) return Fail(name, "not a step");
    any = false;
    return true;
  }

  bool Fail(const std::string& name, const char* what) {
    error_ = name + ": " + what;
    return false;
  }

 private:
  static bool IsHexText(const std::string& text) {
    return text.find_first_of("xX$") != std::string::npos ||
           (!text.empty() && (text.back() == 'h' || text.back() == 'H'));
  }

  const Fields& fields_;
  std::string& error_;
};

}  // namespace

const char* StepName(Step step) {
  for (const auto& [value, name] : kStepNames) {
    if (value == step) return name;
  }
  return "unreadable";
}

bool StepFromName(const std::string& name, Step& step) {
  for (const auto& [value, text] : kStepNames) {
    if (name == text) {
      step = value;
      return true;
    }
  }
  return false;
}

const char* RuleActionName(RuleAction action) {
  switch (action) {
    case RuleAction::Approve:
      return "approve";
    case RuleAction::Decline:
      return "decline";
    case RuleAction::Status:
      return "status";
    case RuleAction::Refuse:
      return "refuse";
    case RuleAction::Keep:
      return "keep";
    case RuleAction::GiveBack:
      return "give-back";
  }
  return "approve";
}

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Refuse:
      return "refuse";
    case FaultKind::Delay:
      return "delay";
    case FaultKind::Drop:
      return "drop";
    case FaultKind::Empty:
      return "empty";
    case FaultKind::Damage:
      return "damage";
  }
  return "refuse";
}

bool ApplySettings(const Fields& fields, ServerSettings& settings, std::string& error) {
  FieldReader r(fields, error);
  return r.Known({"recovery_window", "operation_timeout", "flags", "pin_threshold",
                  "opening_balance", "terminal_id", "note", "issuer_text"}) &&
         r.Number("recovery_window", settings.recoveryWindowSeconds, 0, INT32_MAX) &&
         r.Number("operation_timeout", settings.operationTimeoutSeconds, 0, INT32_MAX) &&
         r.Number("flags", settings.flags, 0, 255) &&
         r.Number("pin_threshold", settings.pinThreshold, 0, UINT32_MAX) &&
         r.Number("opening_balance", settings.openingBalance, 0, INT32_MAX) &&
         r.Number("terminal_id", settings.terminalId, 0, UINT32_MAX) &&
         r.Text("note", settings.note) && r.Text("issuer_text", settings.issuerText);
}

bool ReadRule(const Fields& fields, Rule& rule, std::string& error) {
  FieldReader r(fields, error);
  if (!r.Known({"name", "step", "card", "action", "status", "code", "qualifier", "count"})) {
    return false;
  }
  if (const std::string* name = r.Find("name")) rule.name = *name;
  bool any = false;
  if (r.Find("step") == nullptr) return r.Fail("step", "missing");
  if (!r.StepName("step", rule.step, any)) return false;
  if (any || !IsDecisionStep(rule.step)) return r.Fail("step", "nothing is decided there");
  if (const std::string* action = r.Find("action")) {
    static constexpr std::array<RuleAction, 6> kActions = {
        RuleAction::Approve, RuleAction::Decline, RuleAction::Status,
        RuleAction::Refuse,  RuleAction::Keep,    RuleAction::GiveBack};
    bool found = false;
    for (RuleAction a : kActions) {
      if (*action == RuleActionName(a)) {
        rule.action = a;
        found = true;
      }
    }
    if (!found) return r.Fail("action", "not an action");
  }
  return r.Serial("card", rule.card) && r.Number("status", rule.status, 0, 0xFFFF) &&
         r.Number("code", rule.code, 0, UINT32_MAX) &&
         r.Number("qualifier", rule.qualifier, 0, 0xFFFF) &&
         r.Number("count", rule.count, -1, INT32_MAX);
}

bool ReadFault(const Fields& fields, Fault& fault, std::string& error) {
  FieldReader r(fields, error);
  if (!r.Known({"name", "step", "exchange", "kind", "code", "qualifier", "delay_ms", "after",
                "count"})) {
    return false;
  }
  if (const std::string* name = r.Find("name")) fault.name = *name;
  const std::string* kind = r.Find("kind");
  if (kind == nullptr) return r.Fail("kind", "missing");
  // The named refusals are the refusal with their code.
  if (*kind == "link-unknown" || *kind == "fe0b" || *kind == "fe0c") {
    fault.kind = FaultKind::Refuse;
    fault.code = *kind == "link-unknown" ? 9 : *kind == "fe0b" ? 0xFE0B : 0xFE0C;
  } else {
    static constexpr std::array<FaultKind, 5> kKinds = {
        FaultKind::Refuse, FaultKind::Delay, FaultKind::Drop, FaultKind::Empty, FaultKind::Damage};
    bool found = false;
    for (FaultKind k : kKinds) {
      if (*kind == FaultKindName(k)) {
        fault.kind = k;
        found = true;
      }
    }
    if (!found) return r.Fail("kind", "not a fault");
  }
  return r.StepName("step", fault.step, fault.anyStep) &&
         r.Number("exchange", fault.exchange, 1, INT32_MAX) &&
         r.Number("code", fault.code, 0, UINT32_MAX) &&
         r.Number("qualifier", fault.qualifier, 0, 0xFFFF) &&
         r.Number("delay_ms", fault.delayMs, 0, 600000) && r.Flag("after", fault.after) &&
         r.Number("count", fault.count, 0, INT32_MAX);
}

bool ReadAccount(const Fields& fields, AccountSetting& account, std::string& error) {
  FieldReader r(fields, error);
  if (!r.Known({"card", "balance", "blocked"})) return false;
  if (r.Find("card") == nullptr && account.serial.empty()) return r.Fail("card", "missing");
  return r.Serial("card", account.serial) && r.Number("balance", account.balance, 0, INT32_MAX) &&
         r.Flag("blocked", account.blocked);
}

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error) {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  if (ini.LoadData(text) < 0) {
    error = "not INI text";
    return false;
  }
  Scenario result;
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  for (const auto& section : sections) {
    const std::string name = section.pItem;
    Fields fields;
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.pItem, keys);
    for (const auto& key : keys) fields[key.pItem] = ini.GetValue(section.pItem, key.pItem, "");
    std::string reason;
    bool ok = false;
    if (name == "server") {
      ok = ApplySettings(fields, result.settings, reason);
    } else if (name.rfind("account ", 0) == 0) {
      AccountSetting account;
      fields["card"] = name.substr(8);
      ok = ReadAccount(fields, account, reason);
      result.accounts.push_back(account);
    } else if (name.rfind("rule ", 0) == 0) {
      Rule rule;
      rule.name = name.substr(5);
      ok = ReadRule(fields, rule, reason);
      result.rules.push_back(rule);
    } else if (name.rfind("fault ", 0) == 0) {
      Fault fault;
      fault.name = name.substr(6);
      ok = ReadFault(fields, fault, reason);
      result.faults.push_back(fault);
    } else {
      reason = "unknown section";
    }
    if (!ok) {
      error = "[" + name + "] " + reason;
      return false;
    }
  }
  scenario = std::move(result);
  return true;
}

}  // namespace rudiv::testserver
