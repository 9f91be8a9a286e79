// The receipt side of untrusted bytes: an operation record taken from a recovery record file
// becomes a receipt of every kind, and a receipt file of any content is opened in the archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScratchFolder.h"
#include "common/Files.h"
#include "receipts/ReceiptArchive.h"
#include "receipts/ReceiptContent.h"

namespace {

// In memory where the machine allows: the archive's reads and writes are what is measured.
const std::string& Folder() {
  static const rudiv::fuzz::ScratchFolder folder("rudiv-fuzz-receipts");
  return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  rudiv::OperationRecord record{};
  const std::string_view image =
      input.substr(0, std::min(input.size(), rudiv::kOperationCheckSize));
  std::string padded(image);
  padded.resize(rudiv::kOperationCheckSize, '\0');
  rudiv::RecordFromImage(record.Check, padded);
  const std::string_view texts = input.substr(image.size());
  const std::size_t zero = texts.find('\0');
  record.HeaderText = std::string(texts.substr(0, zero));
  if (zero != std::string_view::npos) record.FooterText = std::string(texts.substr(zero + 1));

  for (rudiv::ReceiptKind kind :
       {rudiv::ReceiptKind::OfflinePurchase, rudiv::ReceiptKind::OnlinePurchase,
        rudiv::ReceiptKind::AccountBalance, rudiv::ReceiptKind::Loading}) {
    for (bool recovery : {false, true}) {
      const std::string receipt = rudiv::BuildReceipt(kind, record, recovery);
      if (receipt.size() < 2 || receipt.substr(receipt.size() - 2) != "\r\n") std::abort();
    }
  }
  const rudiv::VendorTextParts parts = rudiv::SplitVendorText(texts);
  rudiv::OrderHeaderText(parts.part1, parts.part2, texts);

  const std::string path = Folder() + "receipt.it$";
  if (!rudiv::WriteFileBytes(path, input)) std::abort();
  rudiv::ReceiptArchive archive;
  archive.OpenFile(path);
  // A file is shown as it is, unless it is empty, too large or holds NUL bytes: no receipt.
  const bool receipt =
      size > 0 && size <= rudiv::kMaxReceiptFileBytes && input.find('\0') == std::string_view::npos;
  if (archive.Text() != (receipt ? input : std::string_view())) std::abort();
  rudiv::ShortenPath("P: ", std::string(texts), 20,
                     [](std::string_view text) { return static_cast<int>(text.size()); });
  return 0;
}
