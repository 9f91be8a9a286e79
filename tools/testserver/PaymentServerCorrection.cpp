// Recovery of an unfinished purchase (the correction) and the card lock the bank demands.
// Positions count from 1 as in vcard/engine/CardCrypto.h.
#include "testserver/PaymentServer.h"

#include "testserver/PaymentServerParts.h"

namespace rudiv::testserver {

PaymentServer::Answer PaymentServer::Lock(const TRxdPacket& packet, Session& session,
                                          OperationRow& op) {
  TTlvIccLockResp response;
  GetLockResponse(packet, response);
  const std::string& text = response.text;
  const std::string header = text.substr(0, 8);
  if (Bytes(header, 1, 6) != session.serial) {
    return Answer::Refuse(kCardNotAccepted, "another card's lock response");
  }
  // The text starts with an 8-byte header: the serial at 1 to 6 and the counter at 7 to 8. Records
  // of 27 bytes follow from position 18, so 71 bytes hold (71 - 17) / 27 = 2 records. Each record
  // is checked under the header plus that record, and a response without records is refused.
  const std::size_t records = (text.size() - 17) / 27;
  bool signedOk = records > 0;
  for (std::size_t i = 0; i < records && signedOk; ++i) {
    signedOk = CheckTrailingMac(session.macKey, MacDomain::LockRecord, session.serial,
                                Be16(header, 7), header + text.substr(17 + 27 * i, 27));
  }
  if (!signedOk) return Answer::Refuse(kCardNotAccepted, "lock response signature");
  // Blocking only flags the card's account; no money moves.
  AccountRow account = ledger_->Account(op.serial, settings_.openingBalance);
  account.blocked = true;
  ledger_->SetAccount(account);
  return Final(op, kBlocked);
}

PaymentServer::Answer PaymentServer::Correction(const TRxdPacket& packet, Session& session,
                                                OperationRow& op) {
  // Recovery is only for purchases on a merchant's order.
  if (op.kind != OperationKind::Order || !IsPurchaseClass(op.payClass)) {
    return Answer::Refuse(kRecoveryRefused, "not a payment from the card");
  }
  // op.atc is still -1 from Identify when no purchase step stored the card's counter, so there is
  // nothing to recover.
  if (op.atc < 0) {
    op.state = kCancelled;
    return Answer::Refuse(kRecoveryNotNeeded, "the purchase never started");
  }
  const std::string state = Block(packet, PacketTag::DF12);
  // In DF12 the serial is at 1 to 6, the counter at 14 to 15, the card's state at 16, its flags at
  // 17, the balance at 18 to 21, the debit at 22 to 25 and the approval reference at 33 to 36.
  const std::uint16_t atc = Be16(state, 14);
  if (Bytes(state, 1, 6) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::CorrectionState, session.serial, atc, state)) {
    return Answer::Refuse(kCardNotAccepted, "correction state signature");
  }
  if (atc != op.atc) {
    return Answer::Refuse(kRecoveryRefused, "the card's last purchase is another one");
  }
  const auto status = static_cast<std::uint8_t>(state[15]);
  const auto flags = static_cast<std::uint8_t>(state[16]);
  // A zero word at positions 26 to 27 means the card took no money, and the operation closes as
  // cancelled.
  if (Be16(state, 26) == 0) {
    op.state = kCancelled;
    return Answer::Refuse(kRecoveryNotNeeded, "the card took no money");
  }
  // A debit carries the reference of the approval it was made with.
  if (Be32(state, 33) != static_cast<std::uint32_t>(op.id)) {
    return Answer::Refuse(kRecoveryRefused, "the card's debit is not this approval's");
  }
  if (status == kPurchaseCompleted) {
    // Settled on the card already: completed, or given back by an earlier correction.
    if ((flags & kMoneyGivenBack) != 0) {
      ledger_->ReverseEntry(op.link, kPursePayment);
      op.state = kCancelled;
    } else {
      // The card kept the debit. When it did so on a correction whose proof never came back,
      // the books do not have the payment yet.
      EntryRow entry;
      if (!ledger_->FindEntry(op.link, kPursePayment, entry) || entry.state != "done") {
        ledger_->RecordPursePayment(op.link, op.serial, op.amount);
      }
      op.state = kCompleted;
    }
    return Answer::Refuse(kRecoveryNotNeeded, "the card has settled it");
  }
  if (status != kPurchaseDebited) return Answer::Refuse(kRecoveryRefused, "unknown card state");

  // The debit stands only when it is proven: recorded from the card's proof then, or proven by
  // the proof the card keeps. Otherwise the card gets its money back.
  EntryRow entry;
  // A done debit entry counts as proof. Otherwise the card's own proof is checked: with a balance
  // of 5000 and a debit of 1200, the signed balance after is 3800, and the debit must equal the
  // order's amount.
  bool proven = ledger_->FindEntry(op.link, kPursePayment, entry) && entry.state == "done";
  if (!proven) {
    const std::uint32_t balanceAfter = Be32(state, 18) - Be32(state, 22);
    const std::string proof = Bytes(state, 26, 27) + DWord(balanceAfter) + Bytes(state, 42, 45);
    proven = CheckTrailingMac(session.macKey, MacDomain::DebitProof, session.serial, atc, proof) &&
             Be32(state, 22) == op.amount;
  }
  RuleAction action = proven ? RuleAction::Keep : RuleAction::GiveBack;
  // A rule can only refuse or force a give-back; it cannot keep a debit that is not proven.
  if (const Rule* rule = Decide(Step::Correction, session.serial)) {
    if (rule->action == RuleAction::Refuse) {
      return Answer::Refuse(rule->code, "rule", rule->qualifier);
    }
    if (rule->action == RuleAction::GiveBack) action = RuleAction::GiveBack;
  }
  const std::uint16_t code = action == RuleAction::Keep ? kKeepDebit : kGiveBack;
  std::string order = Word(code);
  // The order is the code word with a MAC under the card's counter; op.correction keeps the choice
  // for Correct and Corrected.
  order += vcard::CardMac(session.macKey, MacDomain::CorrectionOrder, session.serial, atc, order);
  op.correction = action == RuleAction::Keep ? "keep" : "give-back";
  op.state = kCorrecting;
  TTxdPacket items;
  SetBlock(items, PacketTag::DF13, order);
  return Answer::Reply(items, "correction: " + op.correction);
}

PaymentServer::Answer PaymentServer::Correct(const TRxdPacket& packet, Session& session,
                                             OperationRow& op) {
  if (op.state != kCorrecting) return Answer::Refuse(kRefusedProcessing, "no correction ordered");
  const std::string proof = Block(packet, PacketTag::DF14);
  // op.atc is the counter that Correction matched against the card's state, so the proof is
  // checked under that same counter.
  const auto atc = static_cast<std::uint16_t>(op.atc);
  if (!CheckTrailingMac(session.macKey, MacDomain::CorrectionProof, session.serial, atc, proof)) {
    return Answer::Refuse(kCardNotAccepted, "correction signature");
  }
  const bool keep = op.correction == "keep";
  // The proof's first word must be the code that was ordered.
  if (Be16(proof, 1) != (keep ? kKeepDebit : kGiveBack)) {
    return Answer::Refuse(kDataError, "not the ordered correction");
  }
  // Keep records the purse payment and give-back reverses its entry; DF15 then carries the
  // receipt.
  if (keep) {
    ledger_->RecordPursePayment(op.link, op.serial, op.amount);
  } else {
    ledger_->ReverseEntry(op.link, kPursePayment);
  }
  TTxdPacket items;
  SetBlock(items, PacketTag::DF15, ReceiptData(op, settings_.terminalId));
  op.state = kCorrected;
  return Answer::Reply(items, keep ? "debit kept" : "money given back");
}

PaymentServer::Answer PaymentServer::Corrected(OperationRow& op) {
  if (op.state != kCorrected) return Answer::Refuse(kRefusedProcessing, "no correction made");
  // A kept debit ends as recovered, a given-back one as cancelled.
  return Final(op, op.correction == "keep" ? kRecovered : kCancelled);
}

}  // namespace rudiv::testserver
