#pragma once
// Text on its way to a terminal. Server texts, receipts and card data end up there; a control
// character among them could move the cursor, rewrite what is shown or change the terminal's
// settings, so only line breaks and tabs pass.
#include <string>
#include <string_view>

namespace rudiv {

// The UTF-8 text without C0 controls (but line feed and tab), DEL and the C1 controls; a
// carriage return before a line feed stays, a lone one becomes a line feed.
std::string PrintableText(std::string_view utf8);

}  // namespace rudiv
