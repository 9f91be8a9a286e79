#pragma once
// Replies assembled byte by byte, the way a server writes them, to feed the parser.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "common/Numbers.h"
#include "crypto/Cryptos.h"

namespace rudiv::testing {

inline const std::string kKey = "0123456789ABCDEF";
inline const std::string kOtherKey = "FEDCBA9876543210";

inline std::string Item(std::uint16_t tag, std::string_view value) {
  std::string out;
  PutLittleEndian16(out, tag);
  PutLittleEndian16(out, static_cast<std::uint16_t>(value.size()));
  out.append(value);
  return out;
}

inline std::string Le32(std::uint32_t value) {
  std::string out;
  PutLittleEndian32(out, value);
  return out;
}

struct Reply {
  std::uint16_t status = 0;
  std::string linkId = "LINK-ID1";
  std::uint32_t counter = 0;
  std::uint16_t outerTag = 0xFF81;
  std::string items;
  bool sealed = false;
  std::string key = kKey;
};

// Body: counter, outer tag, outer length, items; sealed when asked.
inline std::string Body(const Reply& reply) {
  std::string body = Le32(reply.counter);
  PutLittleEndian16(body, reply.outerTag);
  PutLittleEndian16(body, static_cast<std::uint16_t>(reply.items.size()));
  body += reply.items;
  if (reply.sealed) SealFrame(body, reply.key);
  return body;
}

// Header (status, length, check) over the identifier and the given rest.
inline std::string Packet(std::uint16_t status, std::string_view linkIdAndBody) {
  std::string out;
  PutLittleEndian16(out, status);
  PutLittleEndian32(out, static_cast<std::uint32_t>(linkIdAndBody.size()));
  PutLittleEndian16(out, Crc16(linkIdAndBody));
  out.append(linkIdAndBody);
  return out;
}

inline std::string Bytes(const Reply& reply) {
  return Packet(reply.status, reply.linkId + Body(reply));
}

inline std::string Text(const Reply& reply) {
  return HexText(Bytes(reply));
}

inline std::string FromHex(std::string_view text) {
  std::string bytes;
  ParseHex(text, bytes);
  return bytes;
}

}  // namespace rudiv::testing
