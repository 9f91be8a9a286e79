#pragma once
// Texts and byte strings of the core.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rudiv {

// Text in code page 1251 (or raw bytes), at most 255 bytes. Stored in records and files as
// one length byte followed by the bytes; a field of capacity N takes N + 1 bytes there.
using ShortText = std::string;

inline constexpr std::size_t kShortTextCapacity = 255;

}  // namespace rudiv
