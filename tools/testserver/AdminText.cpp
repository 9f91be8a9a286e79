#include "testserver/AdminText.h"

#include "common/Cp1251.h"
#include "common/Numbers.h"

namespace rudiv::testserver {
namespace {

std::string Field(const char* name, const std::string& value) {
  return std::string(name) + "=" + value;
}
std::string Number(std::int64_t value) {
  return std::to_string(value);
}

}  // namespace

std::string OperationsText(PaymentServer& server) {
  std::string out;
  for (const OperationRow& op : server.Operations()) {
    out += Field("link", HexText(op.link)) + " " + Field("kind", KindName(op.kind)) + " " +
           Field("state", op.state) + " " + Field("id", Number(op.id)) + " " +
           Field("number", Number(op.orderNumber)) + " " + Field("amount", Number(op.amount)) +
           " " + Field("card", HexText(op.serial)) + " " +
           Field("class", ByteToHex(static_cast<std::uint8_t>(op.payClass))) + " " +
           Field("atc", Number(op.atc)) + " " + Field("bank_status", WordToHex(op.bankStatus)) +
           " " + Field("client_status", Number(op.clientStatus)) + " " +
           Field("correction", op.correction) + " " + Field("url", op.url) + "\n";
  }
  return out;
}

std::string AccountsText(PaymentServer& server) {
  std::string out;
  for (const AccountRow& row : server.Accounts()) {
    out += Field("card", HexText(row.serial)) + " " + Field("balance", Number(row.balance)) + " " +
           Field("blocked", row.blocked ? "1" : "0") + "\n";
  }
  return out;
}

std::string EntriesText(PaymentServer& server) {
  std::string out;
  for (const EntryRow& row : server.Entries()) {
    out += Field("link", HexText(row.link)) + " " + Field("card", HexText(row.serial)) + " " +
           Field("kind", row.kind) + " " + Field("amount", Number(row.amount)) + " " +
           Field("state", row.state) + "\n";
  }
  return out;
}

std::string NoticesText(PaymentServer& server) {
  std::string out;
  for (const NoticeRow& row : server.Notices()) {
    out += Field("link", HexText(row.link)) + " " + Field("code", Number(row.code)) + " " +
           Field("card_status", WordToHex(row.cardStatus)) + " " +
           Field("enciphered", row.enciphered ? "1" : "0") + "\n";
  }
  return out;
}

std::string ExchangesText(PaymentServer& server) {
  std::string out;
  for (const ExchangeRow& row : server.Exchanges()) {
    out += Field("link", HexText(row.link)) + " " + Field("step", row.step) + " " +
           Field("outcome", row.outcome) + "\n";
  }
  return out;
}

std::string ScenarioText(PaymentServer& server) {
  const ServerSettings s = server.Settings();
  std::string out = "[server]\n";
  out += "recovery_window = " + Number(s.recoveryWindowSeconds) + "\n";
  out += "operation_timeout = " + Number(s.operationTimeoutSeconds) + "\n";
  out += "flags = " + Number(s.flags) + "\n";
  out += "pin_threshold = " + Number(s.pinThreshold) + "\n";
  out += "opening_balance = " + Number(s.openingBalance) + "\n";
  out += "terminal_id = 0x" + DWordToHex(s.terminalId) + "\n";
  out += "note = " + Cp1251ToUtf8(s.note) + "\n";
  out += "issuer_text = " + Cp1251ToUtf8(s.issuerText) + "\n";
  int index = 0;
  for (const Rule& rule : server.Rules()) {
    ++index;
    out += "\n[rule " + (rule.name.empty() ? Number(index) : rule.name) + "]\n";
    out += "step = " + std::string(StepName(rule.step)) + "\n";
    if (!rule.card.empty()) out += "card = " + HexText(rule.card) + "\n";
    out += "action = " + std::string(RuleActionName(rule.action)) + "\n";
    out += "status = 0x" + WordToHex(rule.status) + "\n";
    out += "code = " + Number(rule.code) + "\n";
    out += "qualifier = 0x" + WordToHex(rule.qualifier) + "\n";
    out += "count = " + Number(rule.count) + "\n";
  }
  index = 0;
  for (const Fault& fault : server.Faults()) {
    ++index;
    out += "\n[fault " + (fault.name.empty() ? Number(index) : fault.name) + "]\n";
    out += "step = " + std::string(fault.anyStep ? "any" : StepName(fault.step)) + "\n";
    out += "exchange = " + Number(fault.exchange) + "\n";
    out += "kind = " + std::string(FaultKindName(fault.kind)) + "\n";
    out += "code = " + Number(fault.code) + "\n";
    out += "qualifier = 0x" + WordToHex(fault.qualifier) + "\n";
    out += "delay_ms = " + Number(fault.delayMs) + "\n";
    out += "after = " + std::string(fault.after ? "1" : "0") + "\n";
    out += "count = " + Number(fault.count) + "\n";
    out += "; seen " + Number(fault.seen) + "\n";
  }
  return out;
}

}  // namespace rudiv::testserver
