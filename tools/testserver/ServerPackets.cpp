#include "testserver/ServerPackets.h"

#include <algorithm>

#include "common/Bytes.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "crypto/Cryptos.h"

namespace rudiv::testserver {
namespace {

constexpr std::size_t kHeaderSize = 8;

// The link as the server sees it: it reads what the client's link sends and sends what the
// client's link reads.
ServerLink TurnedLink(std::string_view linkId, const std::string* key16) {
  ServerLink link;
  link.requestType = kReplyType;
  link.replyType = kRequestType;
  link.linkId.assign(linkId);
  if (key16 != nullptr) SetLinkKey(link, *key16);
  return link;
}

}  // namespace

bool PeekLinkId(std::string_view text, std::string& linkId) {
  const std::size_t from = 2 * kHeaderSize;
  const std::size_t count = 2 * kLinkIdSize;
  if (text.size() < from + count) return false;
  return ParseHex(text.substr(from, count), linkId);
}

bool ParseRequest(std::string_view text, const std::string* key16, ServerRequest& request) {
  request.enciphered = false;
  request.counter = 0;
  ServerLink plain = TurnedLink(std::string(kLinkIdSize, '\0'), nullptr);
  if (ParseReply(request.packet, text, false, plain) && !request.packet.refused) {
    request.linkId = plain.linkId;
    return true;
  }
  if (key16 == nullptr) return false;
  ServerLink sealed = TurnedLink(std::string(kLinkIdSize, '\0'), key16);
  if (!ParseReply(request.packet, text, true, sealed) || request.packet.refused) return false;
  request.enciphered = true;
  request.counter = sealed.counter;
  request.linkId = sealed.linkId;
  return true;
}

std::string BuildReply(const TTxdPacket& items, std::string_view linkId, const std::string* key16,
                       std::uint32_t requestCounter) {
  ServerLink link = TurnedLink(linkId, key16);
  if (key16 == nullptr) return BuildRequest(items, false, link);
  // The builder steps the counter once before it writes it.
  link.counter = requestCounter;
  link.counterSet = true;
  return BuildRequest(items, true, link);
}

std::string BuildHeaderRefusal(std::string_view linkId, std::uint16_t status,
                               std::string_view text) {
  std::string checked(linkId.substr(0, kLinkIdSize));
  checked.resize(kLinkIdSize, '\0');
  checked.append(text.substr(0, kShortTextCapacity));
  std::string header;
  PutLittleEndian16(header, status);
  PutLittleEndian32(header, static_cast<std::uint32_t>(checked.size()));
  PutLittleEndian16(header, Crc16(checked));
  return UpperText(HexText(header + checked));
}

}  // namespace rudiv::testserver
