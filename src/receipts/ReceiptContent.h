#pragma once
// Receipt content: an operation record turned into the fixed-width receipt text (cp1251,
// CR LF line ends) in the current interface language.
#include <cstdint>
#include <string>
#include <string_view>

#include "card/CardRecords.h"
#include "common/ShortText.h"

namespace rudiv {

// The operations that end with a receipt. The first, second and fourth have a recovery record
// under the names of ReceiptKindName.
enum class ReceiptKind {
  OfflinePurchase,  // payment from the card
  OnlinePurchase,   // payment from the account
  AccountBalance,   // account balance request
  Loading,          // loading from the account
};

// "OfflinePurchase", "OnlinePurchase", "Loading"; the balance request has no such name.
std::string_view ReceiptKindName(ReceiptKind kind);

// The receipt being built.
struct TCheck {
  std::uint8_t width = 32;  // characters per line
  OperationRecord record;
  std::string text;
};

// Builds the receipt of the record into check (replacing whatever it held) and returns the
// text. On a recovery receipt the recovery result code decides success and the closing notice.
const std::string& BuildReceipt(TCheck& check, ReceiptKind kind, const OperationRecord& record,
                                bool recovery);
std::string BuildReceipt(ReceiptKind kind, const OperationRecord& record, bool recovery);

// Whether the operation of the record succeeded, by the kind's test.
bool ReceiptSucceeded(ReceiptKind kind, const TOperationCheck& check, bool recovery);

// The closing notice for a result code (taken AND 0x7F), lines joined by CR LF without a final
// line end; empty for codes without a notice.
std::string ClosingNotice(std::uint8_t resultCode);

// Header text of a payment order: title, description, an empty line and the merchant's part 1.
std::string OrderHeaderText(std::string_view orderTitle, std::string_view orderDescription,
                            std::string_view vendorPart1);

struct VendorTextParts {
  std::string part1;  // before the first zero byte: the header of account receipts
  std::string part2;  // after it: the footer of every receipt
};
VendorTextParts SplitVendorText(std::string_view vendorText);

enum class ReceiptAmount { Operation, Balance };
// The amount with its currency word, or "???" when the record does not hold it.
std::string ReceiptAmountText(const TCheck& check, ReceiptAmount which);

}  // namespace rudiv
