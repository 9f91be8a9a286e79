// Sealing, opening, building and parsing, with the raw OpenSSL cipher call as the baseline.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "common/Bytes.h"
#include "common/Numbers.h"
#include "crypto/Cryptos.h"
#include "server/Packets.h"
#include "server/PacketsOrder.h"

namespace rudiv {
namespace {

// Sixteen bytes, the key length EVP_des_ede_cbc takes for two-key triple DES; the same key seals
// every frame here and is handed to the link in KeyedLink.
const std::string kKey = "0123456789ABCDEF";
constexpr std::size_t kBodySize = 2048;

// A fixed, non-uniform pattern, so every run measures the same bytes: byte i is i*7 cut to eight
// bits, e.g. i = 40 gives 280, stored as 24.
std::string Body() {
  std::string body(kBodySize, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  return body;
}

// One EVP two-key triple DES CBC pass over a sealed frame's length, context made per call as
// TripleDesCbc does.
void BM_EvpDesEdeCbc(benchmark::State& state) {
  // 2048 + 8 = 2056 bytes, 257 whole blocks, which padding-off CBC needs; without a whole number
  // of blocks EVP_EncryptFinal_ex would fail.
  const std::string plain = Body() + std::string(8, '\0');
  // One block more than the input, the room EVP_EncryptUpdate may need beyond the input length.
  std::string out(plain.size() + 8, '\0');
  const unsigned char iv[8] = {};
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_des_ede_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(kKey.data()), iv);
    // With padding off the final call adds no block, so tail stays 0 and the output is exactly
    // 2056 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    int tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the 2056 enciphered bytes, while the seal, open and CRC benchmarks count only the
  // 2048-byte body, so their throughputs are not exactly alike.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_EvpDesEdeCbc);

void BM_SealFrame(benchmark::State& state) {
  const std::string body = Body();
  for (auto _ : state) {
    // SealFrame changes its argument in place, so each round seals a fresh copy; the copy's cost
    // is inside the timing.
    std::string frame = body;
    SealFrame(frame, kKey);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_SealFrame);

void BM_OpenFrame(benchmark::State& state) {
  std::string sealed = Body();
  // Sealed once outside the loop; each round opens its own copy of these same sealed bytes.
  SealFrame(sealed, kKey);
  for (auto _ : state) {
    std::string frame = sealed;
    if (!OpenFrame(frame, kKey)) state.SkipWithError("frame did not open");
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_OpenFrame);

void BM_Crc16(benchmark::State& state) {
  const std::string body = Body();
  for (auto _ : state) benchmark::DoNotOptimize(Crc16(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_Crc16);

ServerLink KeyedLink() {
  ServerLink link;
  SetLinkKey(link, kKey);
  // A fixed random source makes every built request carry the same counter, so repeated builds and
  // the parse below see identical bytes.
  link.random = [] { return 1000u; };
  return link;
}

// The purchase initialisation answer going out, as a flow sends it.
void BM_BuildRequest(benchmark::State& state) {
  TTxdPacket request;
  // The same 53-byte DF0A block and zero status that ExchangeFigure sends.
  SetBlock(request, PacketTag::DF0A, std::string(53, 'a'));
  SetStatus(request, 0);
  ServerLink link = KeyedLink();
  for (auto _ : state) benchmark::DoNotOptimize(BuildRequest(request, true, link));
}
BENCHMARK(BM_BuildRequest);

// Tag, then value length, both little-endian 16-bit, then the value; e.g. tag 0xDF57 with 9 bytes
// gives 57 DF 09 00 and 13 bytes in all. Lengths above 65535 are cut by the cast.
std::string Item(std::uint16_t tag, const std::string& value) {
  std::string out;
  PutLittleEndian16(out, tag);
  PutLittleEndian16(out, static_cast<std::uint16_t>(value.size()));
  return out + value;
}

// The client-information answer of a payment order: terms, invoice, merchant text, timing.
std::string TypicalReply(std::uint32_t counter) {
  // Item sizes 20 + 64 + 125 + 13, so items is 222 bytes.
  std::string items =
      Item(0xDF05, std::string(16, 't')) +
      Item(0xDF04, std::string(24, 'i') + std::string("\x20\0\0\0", 4) + std::string(32, 'd')) +
      Item(0xDF7D, std::string(1, '\0') + std::string(120, 'm')) +
      Item(0xDF57, std::string(9, '\x01'));
  // Counter, reply type and items length precede the items, and SealFrame then seals the whole
  // body in place.
  std::string body;
  PutLittleEndian32(body, counter);
  PutLittleEndian16(body, kReplyType);
  PutLittleEndian16(body, static_cast<std::uint16_t>(items.size()));
  body += items;
  SealFrame(body, kKey);
  // An 8-byte link identifier before the sealed body; the 8-byte header is 2 zero bytes, the
  // 32-bit length of rest and its CRC16, and the whole packet goes out as hex.
  const std::string rest = "LINK-ID1" + body;
  std::string packet;
  PutLittleEndian16(packet, 0);
  PutLittleEndian32(packet, static_cast<std::uint32_t>(rest.size()));
  PutLittleEndian16(packet, Crc16(rest));
  return HexText(packet + rest);
}

void BM_ParseReply(benchmark::State& state) {
  ServerLink link = KeyedLink();
  // The link expects counter 1002, the same counter the reply is built with below, as in
  // ExchangeFigure, where the reply's counter is start + 2.
  link.counter = 1002;
  link.counterSet = true;
  const std::string text = TypicalReply(1002);
  TRxdPacket reply;
  for (auto _ : state) {
    if (!ParseReply(reply, text, true, link)) state.SkipWithError("reply refused");
    benchmark::DoNotOptimize(reply.items.present);
  }
  // Counts hex characters, twice the packet's byte count.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseReply);

void BM_ParseOrderDocument(benchmark::State& state) {
  std::string items = Item(0xDF01, std::string("\x01\0\0\0\x64\0\0\0", 8)) +
                      Item(0xDF02, std::string(4, '\0') + "http://127.0.0.1:8080/order/0001");
  // Four zero bytes where the keyed reply has its counter; this body is never sealed and the link
  // stays unkeyed.
  std::string body(4, '\0');
  PutLittleEndian16(body, kReplyType);
  PutLittleEndian16(body, static_cast<std::uint16_t>(items.size()));
  body += items;
  const std::string rest = "ORDER-01" + body;
  std::string packet;
  PutLittleEndian16(packet, 0);
  PutLittleEndian32(packet, static_cast<std::uint32_t>(rest.size()));
  PutLittleEndian16(packet, Crc16(rest));
  const std::string text = HexText(packet + rest);
  ServerLink link;
  TRxdPacket reply;
  OrderDocument document;
  for (auto _ : state) {
    // Each round must give Valid; with no SetBytesProcessed, only time per call is reported.
    if (ParseOrderDocument(text, link, reply, document) != OrderDocumentStatus::Valid) {
      state.SkipWithError("order refused");
    }
  }
}
BENCHMARK(BM_ParseOrderDocument);

}  // namespace
}  // namespace rudiv
