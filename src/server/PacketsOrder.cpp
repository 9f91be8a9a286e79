/*
 * Turns an order document's hex text into a status and its operation URL. It also reads the order
 * file with retries while the browser may still be writing it. ParseOrderDocument checks in a
 * fixed order: parse, server refusal, operation code, usable URL. Only full success fixes the link
 * identifier.
 */
#include "server/PacketsOrder.h"

#include <algorithm>
#include <thread>

#include "common/Files.h"
#include "server/OperationUrl.h"

namespace rudiv {

OrderDocumentStatus ParseOrderDocument(std::string_view text, ServerLink& link, TRxdPacket& reply,
                                       OrderDocument& document) {
  ResetLink(link);
  if (!ParseReply(reply, text, false, link)) return OrderDocumentStatus::Invalid;
  // A refusal is reported before the operation code is checked, so a refused document need not
  // list code 100.
  if (GetResult(reply, document.refusalCode, document.refusalQualifier)) {
    return OrderDocumentStatus::Refused;
  }
  if (!HasOperationCode(reply, kOrderOperationCode)) return OrderDocumentStatus::Invalid;
  if (!GetUrl(reply, document.url) || !IsUsableOperationUrl(document.url.text)) {
    return OrderDocumentStatus::Invalid;
  }
  // The operation keeps the document's link to its end.
  FixLinkId(link, link.linkId);
  return OrderDocumentStatus::Valid;
}

bool ReadOrderFile(std::string_view path, std::string& text, const SleepFunction& sleep) {
  for (int attempt = 1; attempt <= kOrderFileAttempts; ++attempt) {
    if (attempt > 1) {
      if (sleep) {
        sleep(kOrderFileRetryDelay);
      } else {
        std::this_thread::sleep_for(kOrderFileRetryDelay);
      }
    }
    const std::int64_t size = FileSizeOf(path);
    // A missing or still-empty file counts as a failed attempt; after the last one the text is
    // cleared.
    if (size <= 0) continue;
    // Shared: the browser may still hold the file open.
    const std::size_t count = std::min(static_cast<std::size_t>(size), kMaxOrderText + 1);
    if (ReadFileBytes(path, text, count, FileOpenMode::ReadOnlyShared)) return true;
  }
  text.clear();
  return false;
}

}  // namespace rudiv
