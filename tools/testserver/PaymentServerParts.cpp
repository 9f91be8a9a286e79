#include "testserver/PaymentServerParts.h"

namespace rudiv::testserver {

std::string LeDWord(std::uint32_t v) {
  std::string out;
  PutLittleEndian32(out, v);
  return out;
}
std::string Zeros(std::size_t n) {
  return std::string(n, '\0');
}

bool BeforeMoney(const OperationRow& op) {
  return op.state == kCreated || op.state == kOpened || op.state == kIdentified ||
         op.state == kConfirmed;
}

bool IsPurchaseClass(int payClass) {
  return payClass == kPurseClass || payClass == kCheckClass;
}

Step Classify(const TRxdPacket& p) {
  static constexpr std::pair<PacketTag, Step> kOrder[] = {
      {PacketTag::DF7E, Step::Notice},      {PacketTag::DF03, Step::Open},
      {PacketTag::DF06, Step::Identify},    {PacketTag::DF07, Step::Confirm},
      {PacketTag::DF52, Step::LoadRequest}, {PacketTag::DF0A, Step::Purchase},
      {PacketTag::DF0C, Step::Debit},       {PacketTag::DF0E, Step::Complete},
      {PacketTag::DF43, Step::Bank},        {PacketTag::DF54, Step::Load},
      {PacketTag::DF56, Step::LoadLog},     {PacketTag::DF12, Step::Correction},
      {PacketTag::DF14, Step::Correct},     {PacketTag::DF16, Step::Corrected},
      {PacketTag::DF10, Step::Lock},        {PacketTag::DF08, Step::PaymentLog},
      {PacketTag::DF59, Step::Status},
  };
  for (const auto& [tag, step] : kOrder) {
    if (IsPresent(p, tag)) return step;
  }
  return Step::Unreadable;
}

std::string ReceiptData(const OperationRow& op, std::uint32_t terminalId) {
  std::string data = op.termsDate + op.termsTime + Zeros(1);
  data.resize(6, '\0');
  data += DWord(static_cast<std::uint32_t>(op.id)) + Word(static_cast<std::uint16_t>(op.atc)) +
          Zeros(2);
  data += Word(kCollectionNumber) + Word(static_cast<std::uint16_t>(op.id)) + DWord(terminalId);
  return data;
}

bool LostUnseen(const Fault& fault) {
  return !fault.after && (fault.kind == FaultKind::Drop || fault.kind == FaultKind::Empty);
}

void Deliver(const Fault& fault, HttpOutcome& outcome) {
  switch (fault.kind) {
    case FaultKind::Delay:
      outcome.delay = std::chrono::milliseconds(fault.delayMs);
      break;
    case FaultKind::Damage:
      // The last digit is inside the body, so the header's check no longer holds.
      if (!outcome.body.empty()) outcome.body.back() = outcome.body.back() == '0' ? '1' : '0';
      break;
    case FaultKind::Drop:
      outcome.delivery = Delivery::Drop;
      break;
    case FaultKind::Empty:
      outcome.delivery = Delivery::Empty;
      break;
    case FaultKind::Refuse:
      break;
  }
}

const char* ReplyFaultText(ReplyFault fault) {
  switch (fault) {
    case ReplyFault::None:
      return "no fault";
    case ReplyFault::NotHex:
      return "not hexadecimal";
    case ReplyFault::Size:
      return "size";
    case ReplyFault::HeaderLength:
      return "header length";
    case ReplyFault::HeaderCheck:
      return "header check";
    case ReplyFault::Frame:
      return "frame does not open";
    case ReplyFault::Counter:
      return "counter";
    case ReplyFault::ShortBody:
      return "short body";
    case ReplyFault::OuterLength:
      return "outer length";
    case ReplyFault::OuterTag:
      return "outer tag";
    case ReplyFault::LinkId:
      return "link identifier";
    case ReplyFault::ShortItem:
      return "short item";
    case ReplyFault::UnknownTag:
      return "unknown tag";
    case ReplyFault::BadValue:
      return "bad value";
  }
  return "fault";
}

std::string Block(const TRxdPacket& p, PacketTag tag) {
  std::string value;
  GetBlock(p, tag, value);
  return value;
}

}  // namespace rudiv::testserver
