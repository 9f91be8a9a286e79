#pragma once
// The stored proxy password: sealed under a key that depends on the user name and on where the
// program is installed, written as hexadecimal text.
#include <string>
#include <string_view>

#include "common/ShortText.h"

namespace rudiv {

// The base of the password key when the settings name none (32 hexadecimal digits).
inline constexpr std::string_view kDefaultPasswordKeyBase = "5b1e93c07a24d8f66e0c3a9152b7e4d8";

// Base (16 bytes) with UpperText(userName + programFile) mixed in by XOR, character k into
// byte k mod 16.
std::string BuildPasswordKey(std::string_view keyBase16, std::string_view userName,
                             std::string_view programFile);

// Empty for an empty password, else the sealed bytes as lower-case hexadecimal.
std::string ProtectPassword(std::string_view password, std::string_view key16);

// The password, or empty when the text is not hexadecimal or the frame does not open.
ShortText UnprotectPassword(std::string_view stored, std::string_view key16);

}  // namespace rudiv
