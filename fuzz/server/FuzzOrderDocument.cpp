// The order document as a browser hands it over: any bytes, then the same bytes made into a
// plain reply with a valid frame so that the item checks are reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzReplyChecks.h"
#include "common/Bytes.h"
#include "common/Numbers.h"
#include "crypto/Cryptos.h"
#include "server/PacketsOrder.h"

namespace {

std::string Document(std::string_view items) {
  std::string body;
  rudiv::PutLittleEndian32(body, 0);
  rudiv::PutLittleEndian16(body, rudiv::kReplyType);
  rudiv::PutLittleEndian16(body, static_cast<std::uint16_t>(items.size()));
  body.append(items);
  const std::string rest = "ORDER-01" + body;
  std::string packet;
  rudiv::PutLittleEndian16(packet, 0);
  rudiv::PutLittleEndian32(packet, static_cast<std::uint32_t>(rest.size()));
  rudiv::PutLittleEndian16(packet, rudiv::Crc16(rest));
  return rudiv::HexText(packet + rest);
}

void Check(std::string_view text) {
  rudiv::ServerLink link;
  rudiv::TRxdPacket reply;
  rudiv::OrderDocument document;
  const rudiv::OrderDocumentStatus status = rudiv::ParseOrderDocument(text, link, reply, document);
  rudiv::TouchEveryGetter(reply);
  if (status == rudiv::OrderDocumentStatus::Valid &&
      (!rudiv::HasOperationCode(reply, rudiv::kOrderOperationCode) ||
       !rudiv::IsPresent(reply, rudiv::PacketTag::DF02) ||
       rudiv::IsPresent(reply, rudiv::PacketTag::DF7E) || link.counterSet)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(input);
  if (size <= 0xFFFF) Check(Document(input));
  return 0;
}
