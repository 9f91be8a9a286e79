// ParseReply on raw text, and on packets whose frame is made valid around the fuzz bytes so that
// the item parser and the enciphered path are reached. The first byte picks the shape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzReplyChecks.h"
#include "common/Bytes.h"
#include "common/Numbers.h"
#include "crypto/Cryptos.h"
#include "server/Packets.h"

namespace {

const std::string kKey = "0123456789ABCDEF";

std::string Wrap(std::string body, bool seal) {
  if (seal) rudiv::SealFrame(body, kKey);
  const std::string rest = "FUZZLINK" + body;
  std::string packet;
  rudiv::PutLittleEndian16(packet, 0);
  rudiv::PutLittleEndian32(packet, static_cast<std::uint32_t>(rest.size()));
  rudiv::PutLittleEndian16(packet, rudiv::Crc16(rest));
  return rudiv::HexText(packet + rest);
}

std::string Outer(std::string_view items) {
  std::string body;
  rudiv::PutLittleEndian32(body, 7);
  rudiv::PutLittleEndian16(body, rudiv::kReplyType);
  rudiv::PutLittleEndian16(body, static_cast<std::uint16_t>(items.size()));
  body.append(items);
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0] % 5;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text;
  bool enciphered = false;
  switch (mode) {
    case 0:  // raw text
    case 1:
      text.assign(input);
      enciphered = mode == 1;
      break;
    case 2:  // items inside a valid plain frame
      text = Wrap(Outer(input), false);
      break;
    case 3:  // items inside a valid sealed frame
      text = Wrap(Outer(input), true);
      enciphered = true;
      break;
    default:  // any body, sealed
      text = Wrap(std::string(input), true);
      enciphered = true;
      break;
  }

  for (const bool counterSet : {false, true}) {
    rudiv::ServerLink link;
    rudiv::SetLinkKey(link, kKey);
    link.counter = 7;
    link.counterSet = counterSet;
    rudiv::TRxdPacket reply;
    const bool ok = rudiv::ParseReply(reply, text, enciphered, link);
    if (ok) rudiv::TouchEveryGetter(reply);
    // A second parse of the same text must give the same answer.
    rudiv::TRxdPacket again;
    if (rudiv::ParseReply(again, text, enciphered, link) != ok || again.fault != reply.fault ||
        again.items.present != reply.items.present) {
      __builtin_trap();
    }
  }
  return 0;
}
