#pragma once
// The operation URL an order document names: every later request of the operation goes there.
#include <string_view>

namespace rudiv {

// http or https with a host, and not a byte below 0x20, 0x7F or NUL anywhere. Anything else is
// not sent a single request.
bool IsUsableOperationUrl(std::string_view url);

}  // namespace rudiv
