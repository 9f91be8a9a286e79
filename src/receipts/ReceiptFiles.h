#pragma once
// Receipt files (.it$, the receipt text and nothing else) and the receipt folder.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "common/Files.h"
#include "common/ShortText.h"

namespace rudiv {

class TInit;

enum class ReceiptMessageKind { Error, Information };

// A message box for the user, in the current language ("\r" breaks its lines).
struct ReceiptMessage {
  ReceiptMessageKind kind = ReceiptMessageKind::Error;
  std::string title;
  std::string text;
};

inline constexpr std::string_view kReceiptExtension = ".it$";
// Receipt files are a few hundred bytes; anything far larger is not a receipt and is not read.
inline constexpr std::size_t kMaxReceiptFileBytes = 64 * 1024;

// "yyyy-mm-dd_hh-mm-ss.it$": the names sort in time order.
std::string ReceiptFileName(const LocalDateTime& at);

// The receipt folder of the settings, or the folder it was repaired to. When the setting is
// empty or names no usable folder, "Receipts" in the data folder is used (created when
// missing) and stored; the user is told unless the setting was empty.
std::optional<ReceiptMessage> ReceiptCheckDirectory(TInit& settings);

struct ReceiptSaveResult {
  bool saved = false;                     // in fileName or, failing that, in the fallback folder
  bool inFallback = false;                // written to the fallback folder instead
  std::optional<ReceiptMessage> message;  // shown when the receipt folder could not be written
};

// A receipt written and flushed ahead under its future name, while the operation's last
// exchange runs; ReceiptSave puts it in place once the operation may have a receipt.
struct StagedReceipt {
  std::string content;
  StagedFile file;
};

// Stages the receipt ReceiptSave(text, fileName = "", note = "", receiptDir, ..., now) would
// write; false when it could not (that save then writes it as usual).
bool ReceiptStage(std::string_view text, std::string_view receiptDir, const LocalDateTime& now,
                  StagedReceipt& staged);
bool ReceiptStage(const TInit& settings, std::string_view text, const LocalDateTime& now,
                  StagedReceipt& staged);

// Writes a finished operation's receipt, with the note (wrapped at 32) after it. An empty
// fileName becomes receiptDir + the name of now; a name from an earlier save of the same
// operation is written again. When that fails the same name is written in fallbackDir; fileName
// keeps the first path either way. A staged receipt with the same content, for a new file, is
// put in place instead of writing it again (under the name it was staged with); any other
// staged receipt is dropped.
ReceiptSaveResult ReceiptSave(std::string_view text, std::string& fileName, std::string_view note,
                              std::string_view receiptDir, std::string_view fallbackDir,
                              const LocalDateTime& now, StagedReceipt* staged = nullptr);
// The same with the settings' receipt folder and the data folder as fallback.
ReceiptSaveResult ReceiptSave(const TInit& settings, std::string_view text, std::string& fileName,
                              std::string_view note, const LocalDateTime& now,
                              StagedReceipt* staged = nullptr);

// Full paths of the non-empty receipt files in dir, sorted by path regardless of case. Hidden
// files (names starting with ".") are left out.
std::vector<std::string> ListReceipts(std::string_view dir);
// The same without looking at the sizes: what a large folder can list without a stat per file.
// Empty receipts are in it; the archive leaves them out as it meets them.
std::vector<std::string> ListReceiptNames(std::string_view dir);

// The message of an archive without receipts.
ReceiptMessage ReceiptNotFoundMessage(ReceiptMessageKind kind);

}  // namespace rudiv
