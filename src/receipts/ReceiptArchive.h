#pragma once
// What the receipt window shows: a receipt just made, or one receipt of an archive folder that
// the user steps through. The window draws this state and shows the messages it returns.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receipts/ReceiptFiles.h"

namespace rudiv {

enum class ReceiptMode {
  Archive = 0,
  AccountBalance = 1,
  Loading = 2,
  CardPayment = 3,
  AccountPayment = 4,
};

// What an archive operation asks of the window.
struct ReceiptAction {
  bool show = false;   // show the receipt window
  bool close = false;  // close it
  std::optional<ReceiptMessage> message;
};

class ReceiptArchive {
 public:
  // A receipt of an operation just finished (modes 1 to 4); the archive list is emptied.
  void ShowOperationReceipt(std::string text, ReceiptMode mode);

  // Opens a receipt file and the archive of its folder (the exact list: the file's place in it
  // is shown at once).
  ReceiptAction OpenFile(const std::string& path);
  // Opens the newest receipt of the receipt folder. The folder is listed by name only, so a
  // large one opens quickly; empty receipts leave the list as steps meet them.
  ReceiptAction OpenLast(std::string_view receiptDir);
  // Moves by delta (-1, 0, +1) within the list and shows that receipt, or the file at path
  // when one is given.
  ReceiptAction Step(int delta, const std::string& path = {});
  // Deletes the receipt at the current position (after the user has confirmed).
  ReceiptAction DeleteCurrent();
  // Writes the receipt shown to path; a message when that fails.
  std::optional<ReceiptMessage> SaveAs(const std::string& path) const;

  const std::string& Text() const { return text_; }
  ReceiptMode Mode() const { return mode_; }
  const std::string& ShownPath() const { return shownPath_; }
  const std::vector<std::string>& List() const { return list_; }
  int Position() const { return position_; }  // from 1; 0 before the first step

  bool PreviousEnabled() const;
  bool NextEnabled() const;
  bool SaveAsEnabled() const { return !text_.empty(); }
  bool PrintEnabled() const { return !text_.empty(); }
  bool DeleteEnabled() const { return mode_ == ReceiptMode::Archive; }

  // Texts of the window in the current language (cp1251, file names in it too; paths are the
  // file system's UTF-8).
  std::string Caption() const;
  // The path label is prefix + directory (the directory shortened to fit, see ShortenPath);
  // the directory is also the tooltip. Operation receipts have only a prefix.
  std::string PathLabelPrefix() const;
  std::string PathLabelDirectory() const;
  std::string NumberLabel() const;

 private:
  // Takes the list of a folder; a message when it holds no receipt.
  std::optional<ReceiptMessage> FillList(std::vector<std::string> list);

  std::string text_;
  ReceiptMode mode_ = ReceiptMode::Archive;
  std::string shownPath_;
  std::vector<std::string> list_;
  int position_ = 0;
};

// Shortens the directory of a label "prefix + directory" until textWidth says it fits into
// labelWidth: first "/a/b/c/" becomes "/../b/c/", then one more folder after ".." goes per pass.
// Gives the shortened directory.
std::string ShortenPath(std::string_view prefix, std::string directory, int labelWidth,
                        const std::function<int(std::string_view)>& textWidth);

// Columns of the receipt text box: how many 8-pixel columns it has at the window's largest width.
int ReceiptTextColumns(int textBoxClientWidth, int windowWidth);

}  // namespace rudiv
