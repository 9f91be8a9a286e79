#pragma once
// The fuzz input read as a stream of decisions and values. Past its end every read gives zeros
// (an empty text), which the harnesses take as "no change": a short input is a clean run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rudiv::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}
  explicit FuzzInput(std::string_view bytes) : rest_(bytes) {}

  bool Empty() const { return rest_.empty(); }

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  std::uint16_t Word() {
    const std::uint16_t high = Byte();
    return static_cast<std::uint16_t>(high << 8 | Byte());
  }
  std::uint32_t Number() {
    const std::uint32_t high = Word();
    return high << 16 | Word();
  }
  // Up to count bytes.
  std::string Bytes(std::size_t count) {
    const std::string_view taken = rest_.substr(0, std::min(count, rest_.size()));
    rest_.remove_prefix(taken.size());
    return std::string(taken);
  }
  // The next count bytes (fewer at the end) as an input of their own.
  FuzzInput Part(std::size_t count) {
    const std::string_view taken = rest_.substr(0, std::min(count, rest_.size()));
    rest_.remove_prefix(taken.size());
    return FuzzInput(taken);
  }
  // A length byte (at most max) and that many bytes.
  std::string Counted(std::size_t max) { return Bytes(Byte() % (max + 1)); }

 private:
  std::string_view rest_;
};

}  // namespace rudiv::fuzz
