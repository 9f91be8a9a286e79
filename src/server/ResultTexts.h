#pragma once
// Texts of the server's refusal codes and of the operation result codes of the card side.
#include <cstdint>

#include "common/ShortText.h"

namespace rudiv {

// Text of a server refusal code, in the current language. Codes are whole 32-bit values;
// unknown codes read "Внутренняя ошибка сервера".
ShortText ServerResultText(std::uint32_t code);

// Text of an operation result code (0xFE01 to 0xFE0F) in the current language; any other code
// is a card result code and gets the card's text for it.
ShortText OperationResultText(std::uint16_t code);

}  // namespace rudiv
