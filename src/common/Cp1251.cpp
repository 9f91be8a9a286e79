#include "common/Cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

namespace rudiv {
namespace {

// One converter per thread and direction: iconv_open is slow and a descriptor keeps shift state,
// so it must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts text; at each sequence iconv refuses, appends '?' and skips skip(rest) bytes.
  template <typename Skip>
  std::string Run(std::string_view text, Skip skip) {
    std::string out;
    if (!Ok()) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());  // iconv's signature; the input is not written
    std::size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      std::size_t done = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (done != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ (malformed or not representable) or EINVAL (cut off at the end).
      out.push_back('?');
      std::size_t n = skip(std::string_view(in, inLeft));
      in += n;
      inLeft -= n;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence at the start of rest when it is well formed, else 1, so that a
// character that cp1251 lacks becomes one '?' and a stray byte becomes one '?' too.
std::size_t Utf8SequenceLength(std::string_view rest) {
  auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t n = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 1;
  if (n > rest.size()) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  thread_local Converter converter("CP1251", "UTF-8");
  return converter.Run(utf8, Utf8SequenceLength);
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  thread_local Converter converter("UTF-8", "CP1251");
  return converter.Run(cp1251, [](std::string_view) -> std::size_t { return 1; });
}

}  // namespace rudiv
