#pragma once
// The server's side of the packet format: it reads requests and writes replies. A request is a
// reply with the outer types swapped (0xFF01 outside instead of 0xFF81), so both directions go
// through the one builder and parser of the client, with the link's types turned round.
#include <cstdint>
#include <string>
#include <string_view>

#include "server/Packets.h"

namespace rudiv::testserver {

inline constexpr std::size_t kLinkIdSize = 8;

// The link identifier a request names, taken from the bytes after its header; nothing else of
// the request is checked. False when the text is too short or not hexadecimal there.
bool PeekLinkId(std::string_view text, std::string& linkId);

struct ServerRequest {
  TRxdPacket packet;  // the request's items
  bool enciphered = false;
  std::uint32_t counter = 0;  // enciphered requests only
  std::string linkId;
};

// Reads a request: plain first, then, when a key is given, sealed under that key. False when
// neither reading passes every check; packet.fault then tells the fault of the last reading.
bool ParseRequest(std::string_view text, const std::string* key16, ServerRequest& request);

// The reply in hex text with the items of `items`. With a key the body is sealed and carries the
// request's counter plus one, the value the client waits for; without one it goes plain.
std::string BuildReply(const TTxdPacket& items, std::string_view linkId, const std::string* key16,
                       std::uint32_t requestCounter);

// A reply that refuses the request in its header (status not 0): the answer to a request that
// cannot be read at all, so no item of it can be trusted.
std::string BuildHeaderRefusal(std::string_view linkId, std::uint16_t status,
                               std::string_view text);

}  // namespace rudiv::testserver
