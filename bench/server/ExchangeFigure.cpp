// One keyed exchange over loopback (build, seal, GET through the transport, open, parse) against
// the least the job needs: a bare libcurl GET of the same request bytes from the same server, and
// one raw 3DES-CBC pass over the request's sealed bytes and one over the reply's.
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/Bytes.h"
#include "common/Numbers.h"
#include "crypto/Cryptos.h"
#include "server/Packets.h"
#include "server/Transport.h"
#include "support/BareCipher.h"
#include "support/Figure.h"

namespace rudiv {
namespace {

const std::string kKey = "0123456789ABCDEF";
constexpr std::uint32_t kCounterStart = 1000;

std::string Item(std::uint16_t tag, const std::string& value) {
  std::string out;
  PutLittleEndian16(out, tag);
  PutLittleEndian16(out, static_cast<std::uint16_t>(value.size()));
  return out + value;
}

// The client-information answer of a payment order, keyed, for the request's counter.
std::string TypicalReply(std::uint32_t counter) {
  std::string items =
      Item(0xDF05, std::string(16, 't')) +
      Item(0xDF04, std::string(24, 'i') + std::string("\x20\0\0\0", 4) + std::string(32, 'd')) +
      Item(0xDF7D, std::string(1, '\0') + std::string(120, 'm')) +
      Item(0xDF57, std::string(9, '\x01'));
  std::string body;
  PutLittleEndian32(body, counter);
  PutLittleEndian16(body, kReplyType);
  PutLittleEndian16(body, static_cast<std::uint16_t>(items.size()));
  body += items;
  SealFrame(body, kKey);
  const std::string rest = "LINK-ID1" + body;
  std::string packet;
  PutLittleEndian16(packet, 0);
  PutLittleEndian32(packet, static_cast<std::uint32_t>(rest.size()));
  PutLittleEndian16(packet, Crc16(rest));
  return HexText(packet + rest);
}

std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace
}  // namespace rudiv

int main() {
  using namespace rudiv;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The counter of the reply is the request's after sealing: start + 2.
  const std::string replyText = TypicalReply(kCounterStart + 2);
  httplib::Server http;
  http.Get("/operation", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(replyText, "text/plain");
  });
  const int port = http.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { http.listen_after_bind(); });
  while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/operation";

  ServerTransport transport;
  ServerSession session;
  session.url = url;
  session.linkEncrypted = true;
  SetLinkKey(session.link, kKey);
  session.link.random = [] { return kCounterStart; };
  TTxdPacket request;
  SetBlock(request, PacketTag::DF0A, std::string(53, 'a'));
  SetStatus(request, 0);

  ServerLink bareLink = session.link;
  const std::string bareRequest = BuildRequest(request, true, bareLink);
  const std::string bareQuery = url + "?" + bareRequest;
  std::string bareReply;
  // The sealed parts: after the 8-byte header and the link identifier.
  const std::string requestPlain(bareRequest.size() / 2 - 8 - bareLink.linkId.size(), '\0');
  std::string replySealed;
  if (!ParseHex(std::string_view(replyText).substr(2 * (8 + 8)), replySealed)) std::abort();
  bench::BareCipher cipher(kKey);
  std::string cipherOut;

  const bench::Medians m = bench::Interleaved(
      301,
      [&] {
        ResetLink(session.link);
        const std::string text = BuildRequest(request, true, session.link);
        if (!transport.ExchangePacket(session, text, false, true) ||
            !IsPresent(session.reply, PacketTag::DF05)) {
          std::abort();
        }
      },
      [&] {
        bareReply.clear();
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, bareQuery.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bareReply);
        if (curl_easy_perform(easy) != CURLE_OK || bareReply != replyText) std::abort();
        curl_easy_cleanup(easy);
        cipher.Pass(requestPlain, cipherOut, true);
        cipher.Pass(replySealed, cipherOut, false);
      });
  bench::PrintFigure("one keyed exchange over loopback", m, 1.10);
  http.stop();
  listener.join();
  curl_global_cleanup();
}
