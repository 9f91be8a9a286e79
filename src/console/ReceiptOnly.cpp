#include "console/ReceiptOnly.h"

#include <filesystem>

#include "common/Cp1251.h"
#include "console/PrintableText.h"
#include "receipts/ReceiptArchive.h"

namespace rudiv {

int PrintReceiptFile(const std::string& path, std::ostream& out, std::ostream& err) {
  // The viewer looks for the receipt among those of its folder: a bare name has one too.
  std::error_code ignored;
  const std::string full = std::filesystem::absolute(path, ignored).string();
  ReceiptArchive archive;
  const ReceiptAction action = archive.OpenFile(full.empty() ? path : full);
  if (action.message) {
    err << "rudiv-console: " << PrintableText(path + ": " + Cp1251ToUtf8(action.message->text))
        << "\n";
    return 1;
  }
  const std::string text = PrintableText(Cp1251ToUtf8(archive.Text()));
  out << text;
  if (!text.empty() && text.back() != '\n') out << "\n";
  out.flush();
  return 0;
}

}  // namespace rudiv
