// Seal and open of a 2 KiB body against the bare cipher calls and the CRC on the same bytes.
#include <string>

#include "crypto/Cryptos.h"
#include "support/BareCipher.h"
#include "support/Figure.h"

namespace {

const std::string kKey = "0123456789ABCDEF";

// The least a sealed frame needs: CRC, trailer, one 3DES-CBC pass each way, CRC again.
void BareSealOpen(rudiv::bench::BareCipher& bare, const std::string& body, std::string& buffer,
                  std::string& out) {
  buffer = body;
  const std::uint16_t crc = rudiv::Crc16(buffer);
  buffer.push_back(static_cast<char>(crc & 0xFF));
  buffer.push_back(static_cast<char>(crc >> 8));
  buffer.push_back(static_cast<char>(0x80));
  buffer.append((8 - buffer.size() % 8) % 8, '\0');
  bare.Pass(buffer, out, true);
  bare.Pass(out, buffer, false);
  if (rudiv::Crc16(std::string_view(buffer).substr(0, body.size())) != crc) std::abort();
}

}  // namespace

int main() {
  std::string body(2048, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  rudiv::bench::BareCipher bare(kKey);
  std::string buffer;
  std::string out;
  const rudiv::bench::Medians m = rudiv::bench::Interleaved(
      301,
      [&] {
        std::string frame = body;
        rudiv::SealFrame(frame, kKey);
        if (!rudiv::OpenFrame(frame, kKey)) std::abort();
      },
      [&] { BareSealOpen(bare, body, buffer, out); }, 20);
  rudiv::bench::PrintFigure("seal + open, 2 KiB body", m, 1.10);
}
