#pragma once
// The order document: a plain reply packet in hex text that a merchant's site hands over as a
// .rudiv file, or that a server sends for an account or loading request. It names the URL that
// every later exchange of the operation goes to.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/ShortText.h"
#include "server/Packets.h"

namespace rudiv {

// The operation code every order must list.
inline constexpr std::uint32_t kOrderOperationCode = 100;

enum class OrderDocumentStatus {
  Valid,    // parsed, lists code 100 and names a usable URL (see IsUsableOperationUrl)
  Refused,  // the server refused: the document carries DF7E
  Invalid,  // anything else
};

struct OrderDocument {
  TTlvUrl url;                    // Valid: the operation URL
  std::uint32_t refusalCode = 0;  // Refused: the server's result code
  std::uint16_t refusalQualifier = 0;
};

// Resets the link and parses text as a plain reply; the document's link identifier becomes the
// link's, and a valid document fixes it for the operation. The parsed items stay in reply for
// the flow to read.
OrderDocumentStatus ParseOrderDocument(std::string_view text, ServerLink& link, TRxdPacket& reply,
                                       OrderDocument& document);

// Waits between two attempts to read the order file.
using SleepFunction = std::function<void(std::chrono::milliseconds)>;

inline constexpr int kOrderFileAttempts = 22;
inline constexpr std::chrono::milliseconds kOrderFileRetryDelay{100};
// A text longer than this cannot be a reply; only this much and one byte more is read, so the
// parse still refuses it.
inline constexpr std::size_t kMaxOrderText = 2 * kMaxReplyBytes;

// Reads the order file, which the browser may still be writing: up to 22 attempts, 100 ms apart,
// each reading the file in shared mode once it is not empty. An empty sleep waits for real.
bool ReadOrderFile(std::string_view path, std::string& text, const SleepFunction& sleep = {});

}  // namespace rudiv
