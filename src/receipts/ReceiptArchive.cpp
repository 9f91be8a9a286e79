/*
 * Keeps the state of the receipt window: either the text of a just-finished operation, or an
 * archive folder's list of receipt paths with a 1-based position and the text of the receipt
 * shown. OpenFile and OpenLast fill the list and then go through Step, which clamps the position,
 * drops empty files as it meets them, and reads the chosen file. DeleteCurrent removes the current
 * file and then lets Step show a neighbour. The label methods only read this state. ShortenPath
 * and ReceiptTextColumns are helpers for laying out the window.
 */
#include "receipts/ReceiptArchive.h"

#include <algorithm>
#include <utility>

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Texts.h"

namespace rudiv {

namespace {

std::string ErrorTitle() {
  return Lang("Ошибка", "Помилка");
}

ReceiptMessage ErrorMessage(std::string text) {
  return ReceiptMessage{ReceiptMessageKind::Error, ErrorTitle(), std::move(text)};
}

}  // namespace

void ReceiptArchive::ShowOperationReceipt(std::string text, ReceiptMode mode) {
  list_.clear();
  position_ = 0;
  shownPath_.clear();
  text_ = std::move(text);
  mode_ = mode;
}

std::optional<ReceiptMessage> ReceiptArchive::FillList(std::vector<std::string> list) {
  // An empty folder leaves the earlier list and position untouched.
  if (list.empty()) return ReceiptNotFoundMessage(ReceiptMessageKind::Error);
  list_ = std::move(list);
  position_ = 0;
  return std::nullopt;
}

ReceiptAction ReceiptArchive::OpenFile(const std::string& path) {
  if (std::optional<ReceiptMessage> notFound = FillList(ListReceipts(DirOf(path)))) {
    return ReceiptAction{false, false, std::move(notFound)};
  }
  // Matching is case-insensitive, through UpperText on both sides. When no entry matches, the
  // position stays 0 and Step clamps it to 1, but Step still shows the file at path.
  const std::string wanted = UpperText(path);
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (UpperText(list_[i]) == wanted) {
      position_ = static_cast<int>(i) + 1;
      break;
    }
  }
  return Step(0, path);
}

ReceiptAction ReceiptArchive::OpenLast(std::string_view receiptDir) {
  std::string dir(receiptDir);
  if (dir.empty() || dir.back() != kPathSeparator) dir.push_back(kPathSeparator);
  if (std::optional<ReceiptMessage> notFound = FillList(ListReceiptNames(dir))) {
    return ReceiptAction{false, false, std::move(notFound)};
  }
  // Starting at the last entry shows the last receipt in list order; a step with delta 0 that
  // meets empty files moves towards the front.
  position_ = static_cast<int>(list_.size());
  ReceiptAction action = Step(0);
  if (list_.empty()) action.show = action.close = false;  // only empty receipts: nothing opens
  return action;
}

ReceiptAction ReceiptArchive::Step(int delta, const std::string& path) {
  position_ += delta;
  std::string file = path;
  std::int64_t size = 0;
  for (;;) {
    const int count = static_cast<int>(list_.size());
    // The position is clamped to 1..count, and to 1 when the list is empty. For example, a step to
    // 0 from 1 stays at 1, and 6 in a five-entry list becomes 5.
    position_ = std::min(std::max(position_, 1), std::max(count, 1));
    if (!path.empty()) {
      size = FileSizeOf(file);
      break;
    }
    if (position_ > count) break;
    file = list_[static_cast<std::size_t>(position_ - 1)];
    size = FileSizeOf(file);
    if (size != 0) break;
    // The list is made without sizes: an empty receipt leaves it when it is met, and the step
    // goes on in its direction.
    list_.erase(list_.begin() + (position_ - 1));
    // Example: with three entries at position 2 and delta +1, the empty file is erased and
    // position 2 now names the next file. At position 3, the position becomes 3 > 2, so it goes
    // back to 2.
    if (delta < 0 || position_ > static_cast<int>(list_.size())) --position_;
    if (list_.empty()) {
      position_ = 0;
      text_.clear();
      shownPath_.clear();
      return ReceiptAction{false, true, ReceiptNotFoundMessage(ReceiptMessageKind::Error)};
    }
  }
  ReceiptAction action;
  action.show = true;
  mode_ = ReceiptMode::Archive;
  shownPath_ = file;
  text_.clear();
  std::string content;
  // Sizes of zero, below zero or above kMaxReceiptFileBytes are never read. The window is still
  // shown, with an error message and empty text.
  if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxReceiptFileBytes ||
      !ReadFileBytes(file, content, static_cast<std::size_t>(size), FileOpenMode::ReadOnlyShared)) {
    action.message = ErrorMessage(Lang("Ошибка чтения файла ", "Помилка читання з файлу ") + file);
    return action;
  }
  text_ = std::move(content);
  return action;
}

ReceiptAction ReceiptArchive::DeleteCurrent() {
  ReceiptAction action;
  // Deleting works only on a listed archive receipt; operation receipts and positions outside the
  // list are left alone.
  if (mode_ != ReceiptMode::Archive || position_ < 1 ||
      position_ > static_cast<int>(list_.size())) {
    return action;
  }
  const auto entry = list_.begin() + (position_ - 1);
  // When the file cannot be deleted, the list keeps its entry, so the state still matches the
  // folder.
  if (!DeleteFileIfExists(*entry)) {
    action.message =
        ErrorMessage(Lang("Ошибка удаления файла ", "Помилка видалення файлу ") + *entry);
    return action;
  }
  list_.erase(entry);
  if (list_.empty()) {
    position_ = 0;
    text_.clear();
    shownPath_.clear();
    action.close = true;
    action.message = ReceiptNotFoundMessage(ReceiptMessageKind::Information);
    return action;
  }
  // Step(0) shows the entry that took the deleted one's place. When the last entry went, the clamp
  // moves the position to the new last: deleting 3 of 3 shows 2 of 2.
  return Step(0);
}

std::optional<ReceiptMessage> ReceiptArchive::SaveAs(const std::string& path) const {
  if (WriteFileBytes(path, text_)) return std::nullopt;
  return ErrorMessage(Lang("Ошибка при сохранениии чека", "Помилка при збереженні чеку"));
}

bool ReceiptArchive::PreviousEnabled() const {
  return mode_ == ReceiptMode::Archive && position_ > 1;
}

bool ReceiptArchive::NextEnabled() const {
  return mode_ == ReceiptMode::Archive && position_ < static_cast<int>(list_.size());
}

std::string ReceiptArchive::Caption() const {
  if (mode_ == ReceiptMode::Archive) {
    return Lang("Чек из архива: ", "Чек з архiву: ") + FileNameOf(shownPath_);
  }
  return Lang("Чек операции", "Чек операції");
}

std::string ReceiptArchive::PathLabelPrefix() const {
  switch (mode_) {
    case ReceiptMode::Archive:
      return Lang("Архив: ", "Архiв: ");
    case ReceiptMode::AccountBalance:
      return Lang("Операция: запрос остатков счета", "Операція: запит залишков рахунку");
    case ReceiptMode::Loading:
      return Lang("Операция: загрузка со счета", "Операція: завантаження з рахунку");
    case ReceiptMode::CardPayment:
      return Lang("Операция: платеж с карты", "Операція: платіж з картки");
    case ReceiptMode::AccountPayment:
      return Lang("Операция: платеж со счета", "Операція: платіж з рахунку");
  }
  return {};
}

std::string ReceiptArchive::PathLabelDirectory() const {
  return mode_ == ReceiptMode::Archive ? DirOf(shownPath_) : std::string();
}

std::string ReceiptArchive::NumberLabel() const {
  if (mode_ != ReceiptMode::Archive) return {};
  return Lang("Чек ", "Чек ") + IntToText(position_) + Lang(" из ", " з ") +
         IntToText(static_cast<std::int32_t>(list_.size()));
}

std::string ShortenPath(std::string_view prefix, std::string directory, int labelWidth,
                        const std::function<int(std::string_view)>& textWidth) {
  // Every pass but the first takes one folder away, so the passes are few; the cap only guards
  // against a width function that never reports a fit.
  for (int pass = 0; pass < 256; ++pass) {
    // Each pass measures prefix and directory together against the label width.
    if (textWidth(std::string(prefix) + directory) <= labelWidth) break;
    std::size_t seps[3];
    int found = 0;
    for (std::size_t i = 0; i < directory.size() && found < 3; ++i) {
      if (directory[i] == kPathSeparator) seps[found++] = i;
    }
    if (pass == 0 && found >= 2) {
      // Example: "/a/b/c/d/" becomes "/../b/c/d/" on the first pass; on the next pass, the third
      // separator sits after "b", giving "/../c/d/".
      directory = directory.substr(0, seps[0] + 1) + ".." + directory.substr(seps[1]);
    } else if (pass > 0 && found >= 3) {
      directory = directory.substr(0, seps[0] + 1) + ".." + directory.substr(seps[2]);
    } else {
      // With too few separators left, the directory is returned as it stands, even if it still
      // does not fit.
      break;
    }
  }
  return directory;
}

int ReceiptTextColumns(int textBoxClientWidth, int windowWidth) {
  // Example: a client width of 480 in a 520-pixel window gives (500 - 40) / 8 = 57 columns, with
  // integer division dropping the remainder.
  return (500 + textBoxClientWidth - windowWidth) / 8;
}

}  // namespace rudiv
