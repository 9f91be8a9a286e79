// The packet exchange, the failure notice and the document fetch, on top of ServerGet.
#include "common/Numbers.h"
#include "common/Texts.h"
#include "server/ResultTexts.h"
#include "server/Transport.h"

namespace rudiv {

void ResetServerSession(ServerSession& session) {
  // The link reset and the key wipe are separate steps, and both run so no key of the last
  // operation survives.
  ResetLink(session.link);
  WipeLinkKey(session.link);
  session.url.clear();
  session.linkEncrypted = false;
  session.encipheredExchangeDone = false;
  session.reportErrors = true;
  session.serverResult = 0;
  session.refusalSealed = false;
  session.replyText.clear();
  session.replyParsed.reset();
}

bool ServerTransport::ExchangePacket(ServerSession& session, const std::string& request,
                                     bool longTimeout, bool replyRequired) {
  bool qualifierAaaa = false;
  return ExchangePacketEx(session, request, longTimeout, replyRequired, qualifierAaaa);
}

bool ServerTransport::ExchangePacketEx(ServerSession& session, const std::string& request,
                                       bool longTimeout, bool replyRequired, bool& qualifierAaaa) {
  qualifierAaaa = false;
  // Cleared first so that a failed or cancelled GET leaves no verdict from an earlier exchange for
  // the flow to take.
  session.replyParsed.reset();
  bool cancelled = false;
  if (!ServerGet(session.url, request, longTimeout, replyRequired, session.replyText, cancelled)) {
    return false;
  }
  // The cipher state decides the parse: the reply is deciphered only once the card has keyed the
  // link.
  session.replyParsed =
      ParseReply(session.reply, session.replyText, session.linkEncrypted, session.link);
  std::uint32_t code = 0;
  std::uint16_t qualifier = 0;
  // Only a parsed reply that carries DF7E goes on to the refusal handling below.
  if (!*session.replyParsed || !GetResult(session.reply, code, qualifier)) return true;
  session.serverResult = code;
  // A refusal received while the link was unkeyed is recorded as unsealed, since anyone on the way
  // could have sent it.
  session.refusalSealed = session.linkEncrypted;
  session.reportErrors = false;
  qualifierAaaa = qualifier == kRefusalQualifierAaaa;
  if (hooks_.showError) {
    hooks_.showError(Lang("Отказ сервера", "Відмова сервера"), ServerResultText(code));
  }
  return false;
}

void ServerTransport::SendFailureNotice(ServerSession& session, std::uint32_t code,
                                        std::uint16_t cardStatus) {
  // Without a URL no order has named a server yet, so the notice has nowhere to go.
  if (session.url.empty()) return;
  ClearRequest(session.request);
  SetResult(session.request, code, cardStatus);
  // Whether the notice is enciphered follows encipheredExchangeDone, not linkEncrypted.
  const std::string request =
      BuildRequest(session.request, session.encipheredExchangeDone, session.link);
  std::string reply;
  bool cancelled = false;
  // Short time-out, no reply required, result ignored: the notice cannot make the caller fail.
  ServerGet(session.url, request, false, false, reply, cancelled);
}

bool ServerTransport::FetchDocument(const std::vector<DocumentServer>& servers, DocumentKind kind,
                                    std::string& document) {
  document.clear();
  const char* query =
      kind == DocumentKind::Account ? "ClientAccountRequest" : "ClientLoadingRequest";
  for (const DocumentServer& server : servers) {
    if (hooks_.showProgress) {
      hooks_.showProgress(Lang("Подключение к серверу ", "Підключення до сервера ") +
                          server.caption + "...");
    }
    // The entry number becomes 8 lower-case hex digits, e.g. base B/ with number 26 gives
    // B/0000001a.rudiv.
    const std::string url =
        server.address + DWordToHex(static_cast<std::uint32_t>(server.number)) + ".rudiv";
    bool cancelled = false;
    // A failing server passes the search on to the next one; document stays empty after any
    // failure because ServerGet clears it first.
    if (ServerGet(url, query, false, true, document, cancelled)) return true;
    if (cancelled) return false;
  }
  return false;
}

}  // namespace rudiv
