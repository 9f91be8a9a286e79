#pragma once
// The HTTP side of the server exchange. One GET runs at a time on the transport's one worker
// thread while the calling (GUI) thread keeps its window alive through an idle hook and can cancel
// it; the packet exchange, the failure notice and the document fetch are built on that one GET.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ShortText.h"
#include "server/Packets.h"

namespace rudiv {

// The proxy as the settings give it. An empty host means a direct connection; proxies are
// never taken from the environment behind the settings' back.
struct ProxySettings {
  std::string host;
  int port = 0;          // 0: the host text alone decides (libcurl's default proxy port)
  std::string username;  // empty: no proxy authentication
  std::string password;
};

struct TransportSettings {
  ProxySettings proxy;
  // How long a request may go without receiving anything (also the connect limit). However
  // slowly an answer trickles in, a request ends after twice its time-out in all.
  std::chrono::milliseconds shortTimeout{40000};
  std::chrono::milliseconds longTimeout{200000};  // exchanges that wait for the bank
  // A longer answer is no reply: the largest packet is 16 KiB of hex text, and a little room
  // is left for a server that ends its answer with a line break.
  std::size_t maxReply = 2 * kMaxReplyBytes + 256;
  // How often the waiting thread calls the idle hook.
  std::chrono::milliseconds idleInterval{15};
};

// What the front end lends the transport. Every member may be empty.
struct TransportHooks {
  // Called once before the wait of every request: the front end forgets an earlier Cancel.
  std::function<void()> waitStarted;
  // Called about every idleInterval while a request runs, on the waiting thread: repaint, run
  // timers, take mouse clicks (no keyboard). Returns true when the user asked to cancel.
  std::function<bool()> idle;
  // A progress line on the display ("Подключение к серверу (...)...").
  std::function<void(const ShortText& text)> showProgress;
  // The error screen: caption and text, both in the current language.
  std::function<void(const ShortText& caption, const ShortText& text)> showError;
};

// The server side of one operation, as the flows keep it.
struct ServerSession {
  std::string url;  // operation URL; empty until the order names it
  ServerLink link;
  bool linkEncrypted = false;           // the card has keyed the link
  bool encipheredExchangeDone = false;  // an enciphered exchange of the operation succeeded
  bool reportErrors = true;             // cleared once a server refusal has been shown
  std::uint32_t serverResult = 0;       // code of the last server refusal
  // The last refusal came inside a reply sealed under the link key: only the server can have
  // sent it. A plain one may come from anyone on the way.
  bool refusalSealed = false;
  TTxdPacket request;
  TRxdPacket reply;
  std::string replyText;  // the last reply as received, for the flow's own parse
  // Whether the exchange that received replyText parsed it into reply; the flow's first look at
  // the reply takes this instead of deciphering it again. Empty when no exchange left one.
  std::optional<bool> replyParsed;
};

// Start of an operation: a fresh link, no URL (so no failure notice can reach the server of an
// earlier operation), flags back to their starting values, the last operation's key wiped. The
// random source stays.
void ResetServerSession(ServerSession& session);

// The two documents an issuer's server hands out.
enum class DocumentKind { Account, Loading };

// One entry of the server list, as the settings give it.
struct DocumentServer {
  std::string address;  // base URL
  ShortText caption;    // "(" name ")", shown while connecting
  std::int32_t number = 0;
};

// The refusal qualifier that ExchangePacketEx looks for.
inline constexpr std::uint16_t kRefusalQualifierAaaa = 0xAAAA;

class ServerTransport {
 public:
  explicit ServerTransport(TransportSettings settings = {}, TransportHooks hooks = {});
  virtual ~ServerTransport();
  ServerTransport(const ServerTransport&) = delete;
  ServerTransport& operator=(const ServerTransport&) = delete;

  // At first show and again after the settings dialog is accepted.
  void SetProxy(const ProxySettings& proxy) { settings_.proxy = proxy; }
  void SetHooks(TransportHooks hooks) { hooks_ = std::move(hooks); }
  const TransportSettings& Settings() const { return settings_; }
  const TransportHooks& Hooks() const { return hooks_; }

  // GET of url + "?" + query. The reply is the response body of a 2xx answer; anything else
  // (network error, HTTP error, time-out, an answer above maxReply) leaves it empty. True when
  // a reply came, or when none was required; a cancelled request is a failure with cancelled
  // set and an empty reply. Only http and https URLs are fetched; https certificates are
  // verified. Virtual so that a harness can answer in-process instead of over HTTP.
  virtual bool ServerGet(const std::string& url, const std::string& query, bool longTimeout,
                         bool replyRequired, std::string& reply, bool& cancelled);

  // Work of the calling thread for the time the next request is on the network: the next
  // ServerGet runs it once the request is handed to the worker, before it waits for the
  // answer. It is dropped when that request cannot start; it never runs in a later one.
  void SetMeanwhile(std::function<void()> job) { meanwhile_ = std::move(job); }

  // Sends request (hex text) to the session's URL and parses the reply into session.reply with
  // the session's link and cipher state. A reply that carries a server refusal (DF7E) is shown
  // under "Отказ сервера", its code kept in serverResult, reportErrors cleared, and the result
  // is false. Otherwise true once a reply came, also when it does not parse: the flow judges it
  // by session.replyParsed. Failure or cancel of the GET: false.
  bool ExchangePacket(ServerSession& session, const std::string& request, bool longTimeout,
                      bool replyRequired);
  // The same; qualifierAaaa tells whether a refusal carried the qualifier 0xAAAA.
  bool ExchangePacketEx(ServerSession& session, const std::string& request, bool longTimeout,
                        bool replyRequired, bool& qualifierAaaa);

  // Tells the server that the operation failed on our side: DF7E with the code and the card's
  // last status word, enciphered once an enciphered exchange has succeeded. Nothing is sent
  // while the session has no URL; the answer is not awaited beyond the short time-out and not
  // looked at.
  void SendFailureNotice(ServerSession& session, std::uint32_t code, std::uint16_t cardStatus);

  // Fetches an account or loading document from the servers in turn: base URL, the entry's
  // number as 8 lower-case hex digits, ".rudiv", query "ClientAccountRequest" or
  // "ClientLoadingRequest". The first reply ends the search; a cancel ends it too.
  bool FetchDocument(const std::vector<DocumentServer>& servers, DocumentKind kind,
                     std::string& document);

 private:
  struct CookieJar;
  class Worker;

  TransportSettings settings_;
  TransportHooks hooks_;
  std::unique_ptr<CookieJar> cookies_;  // from the first request on, in memory only
  std::unique_ptr<Worker> worker_;      // started by the first request
  std::function<void()> meanwhile_;     // for the next request only
  bool busy_ = false;
};

}  // namespace rudiv
