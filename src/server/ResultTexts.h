#pragma once
// Texts of the server's refusal codes.
#include <cstdint>

#include "common/ShortText.h"

namespace rudiv {

// Text of a server refusal code, in the current language. Codes are whole 32-bit values;
// unknown codes read "Внутренняя ошибка сервера".
ShortText ServerResultText(std::uint32_t code);

}  // namespace rudiv
