#pragma once
// Receipt-only mode: a receipt file given alone is printed as the receipt viewer would show it.
#include <ostream>
#include <string>

namespace rudiv {

// The receipt's text to out (UTF-8); 0, or 1 with the viewer's message to err.
int PrintReceiptFile(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace rudiv
