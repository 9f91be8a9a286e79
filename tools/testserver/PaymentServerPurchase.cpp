// Purchases from the card's purse or check: the merchant's order, approval, debit, completion.
// Positions count from 1 as in vcard/engine/CardCrypto.h.
#include "testserver/PaymentServer.h"

#include "testserver/PaymentServerParts.h"

namespace rudiv::testserver {

bool PaymentServer::CreateOrder(const OrderRequest& order, std::string& document,
                                std::string& error) {
  // The document carries texts as short texts; cutting them would change the order.
  if (order.amount < 0 || order.amount > INT32_MAX) {
    error = "the amount must be 0 to 2147483647 minor units";
    return false;
  }
  // Texts travel zero-terminated; an invoice needs at least one byte of description.
  if (order.description.empty() || order.description.size() >= kShortTextCapacity) {
    error = "the description must have 1 to 254 bytes";
    return false;
  }
  if (order.text1.size() + 1 + order.text2.size() > kShortTextCapacity) {
    error = "the merchant texts together are longer than 254 bytes";
    return false;
  }
  if (order.url.empty() || order.url.size() >= kShortTextCapacity ||
      (order.url.rfind("http://", 0) != 0 && order.url.rfind("https://", 0) != 0)) {
    error = "the URL must be an http or https URL of at most 254 bytes";
    return false;
  }
  std::lock_guard lock(mutex_);
  OperationRow op;
  op.link = NewLinkId();
  op.kind = OperationKind::Order;
  op.orderNumber = order.number;
  op.amount = order.amount;
  op.description = order.description;
  op.text1 = order.text1;
  op.text2 = order.text2;
  op.url = order.url;
  if (!ledger_->CreateOperation(op)) {
    error = "the ledger did not take the order";
    return false;
  }
  TTxdPacket items;
  AddOperationCode(items, 100);
  SetUrl(items, TTlvUrl{order.number, order.url + '\0'});
  document = BuildReply(items, op.link, nullptr, 0);
  return true;
}

PaymentServer::Answer PaymentServer::Purchase(const TRxdPacket& packet, Session& session,
                                              OperationRow& op) {
  if (op.state != kConfirmed || !IsPurchaseClass(op.payClass)) {
    return Answer::Refuse(kRefusedProcessing, "no purchase was confirmed");
  }
  const std::string data = Block(packet, PacketTag::DF0A);
  const std::uint16_t atc = Be16(data, 23);
  if (Bytes(data, 17, 22) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::PurchaseInit, session.serial, atc, data)) {
    return Answer::Refuse(kCardNotAccepted, "purchase signature");
  }
  if (Be32(data, 32) != op.amount || Bytes(data, 29, 31) != kHryvniaCurrency) {
    return Answer::Refuse(kDataError, "not the order's amount");
  }
  if (const Rule* rule = Decide(Step::Purchase, session.serial)) {
    if (rule->action == RuleAction::Refuse) {
      op.state = kRefused;
      return Answer::Refuse(rule->code, "rule", rule->qualifier);
    }
  }
  op.atc = atc;
  op.instrumentId = Be32(data, 25);
  std::string approval = Word(atc) + DWord(static_cast<std::uint32_t>(op.amount)) +
                         DWord(static_cast<std::uint32_t>(op.id)) + Zeros(4);
  approval +=
      vcard::CardMac(session.macKey, MacDomain::DebitApproval, session.serial, atc, approval);
  TTxdPacket items;
  SetBlock(items, PacketTag::DF0B, approval);
  op.state = kApprovedState;
  return Answer::Reply(items, "purchase approved");
}

PaymentServer::Answer PaymentServer::Debit(const TRxdPacket& packet, Session& session,
                                           OperationRow& op) {
  if (op.state != kApprovedState) return Answer::Refuse(kRefusedProcessing, "not approved");
  const std::string proof = Block(packet, PacketTag::DF0C);
  const auto atc = static_cast<std::uint16_t>(op.atc);
  if (!CheckTrailingMac(session.macKey, MacDomain::DebitProof, session.serial, atc, proof)) {
    return Answer::Refuse(kCardNotAccepted, "debit signature");
  }
  ledger_->RecordPursePayment(op.link, op.serial, op.amount);
  std::string completion = Word(kCompletionCode);
  completion +=
      vcard::CardMac(session.macKey, MacDomain::Completion, session.serial, atc, completion);
  completion += ReceiptData(op, settings_.terminalId);
  TTxdPacket items;
  SetBlock(items, PacketTag::DF0D, completion);
  op.state = kDebitedState;
  return Answer::Reply(items, "purse debited");
}

PaymentServer::Answer PaymentServer::Complete(const TRxdPacket& packet, OperationRow& op) {
  if (op.state != kDebitedState) return Answer::Refuse(kRefusedProcessing, "not debited");
  const std::string result = Block(packet, PacketTag::DF0E);
  op.clientStatus = static_cast<std::uint8_t>(result[0]);
  return Final(op, result[0] == 1 ? kCompleted : kFailed);
}

}  // namespace rudiv::testserver
