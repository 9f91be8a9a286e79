#pragma once
// Numbers as decimal and hexadecimal text, and byte strings as hexadecimal text.
#include <cstdint>
#include <string>
#include <string_view>

namespace rudiv {

// Lower-case hexadecimal, most significant digit first, fixed widths 2, 4 and 8.
std::string ByteToHex(std::uint8_t value);
std::string WordToHex(std::uint16_t value);
std::string DWordToHex(std::uint32_t value);
// Six digits for a 3-byte value such as a currency descriptor; a shorter text gives two digits
// per byte present, a longer one only its first three bytes.
std::string Hex3Text(std::string_view bytes3);

std::string IntToText(std::int32_t value);
std::string CardinalToText(std::uint32_t value);

// Reads a signed 32-bit number. Accepted: leading blanks, an optional sign, then decimal digits,
// or a hexadecimal mark ("$", "x", "X", "0x", "0X") and hexadecimal digits of either case. A
// trailing "h" or a leading "0x" also marks hexadecimal ("1Ah", "0x1A", "$1a" are 26). Up to
// eight hexadecimal digits are the 32-bit pattern ("$FFFFFFFF" is -1). Nothing may follow the
// digits. On failure value is 0.
bool TextToInt(std::string_view text, std::int32_t& value);
// TextToInt and a range check; the low 8 (16) bits of the number are stored even when the range
// check fails ("256" fails and stores 0).
bool TextToByte(std::string_view text, std::uint8_t& value);
bool TextToWord(std::string_view text, std::uint16_t& value);

// Two lower-case digits per byte.
std::string HexText(std::string_view bytes);
// Hexadecimal digits of either case, two per byte, nothing else (no blanks, no marks). False on
// an odd length or any other character; bytes is emptied then.
bool ParseHex(std::string_view text, std::string& bytes);

}  // namespace rudiv
