/*
 * Manages receipt files on disk: names them by local time, checks and repairs the configured
 * receipt folder, stages a receipt ahead of its save and lists a folder's receipts in
 * case-insensitive order. Saving first tries the staged file, then an atomic write in the receipt
 * folder, then the same file name in a fallback folder. The outcome comes back as a message in the
 * interface language. Free names are found by probing the folder, so staging and saving depend on
 * which files exist at the moment they run.
 */
#include "receipts/ReceiptFiles.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/Cp1251.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "settings/SettingsStore.h"

namespace rudiv {

namespace {

std::string WithSeparator(std::string_view dir) {
  std::string path(dir);
  if (!path.empty() && path.back() != kPathSeparator) path.push_back(kPathSeparator);
  return path;
}

// Keeps at least one character, so a path made only of separators keeps one, while a trailing run
// of separators after a name is removed entirely.
std::string WithoutSeparator(std::string path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  return path;
}

// A folder that exists and can be entered.
bool CanEnter(const std::string& dir) {
  std::error_code error;
  // Needs both a directory and search permission for this process; filesystem errors count as
  // unusable instead of throwing.
  return !dir.empty() && std::filesystem::is_directory(dir, error) &&
         ::access(dir.c_str(), X_OK) == 0;
}

bool HasReceiptExtension(std::string_view name) {
  // The name must be longer than the extension, so a bare ".it$" is not a receipt. The extension
  // matches in any letter case, for example "A.IT$".
  return name.size() > kReceiptExtension.size() &&
         LowerText(name.substr(name.size() - kReceiptExtension.size())) == kReceiptExtension;
}

std::string ErrorTitle() {
  return Lang("Ошибка", "Помилка");
}

}  // namespace

std::string ReceiptFileName(const LocalDateTime& at) {
  // The buffer has room for six ints with their separators, so the stamp is not cut short.
  char name[96];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d-%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  return std::string(name) + std::string(kReceiptExtension);
}

std::optional<ReceiptMessage> ReceiptCheckDirectory(TInit& settings) {
  const std::string configured = settings.ReceiptPath();
  // A usable configured folder is left as it is, and there is nothing to tell the user.
  if (CanEnter(configured)) return std::nullopt;
  const std::string fallback = settings.Folders().dataDir + "Receipts";
  // Receipts tell what the user paid and where: the folder made for them is theirs alone.
  if (CanEnter(fallback) ||
      (MakePrivateFolder(fallback) == FolderFault::None && CanEnter(fallback))) {
    // Reached with an existing fallback or one just created and then checked again. It is stored
    // without a trailing separator.
    settings.SetReceiptPath(WithoutSeparator(fallback));
    // An empty setting is repaired silently; a wrong one is reported together with the new path,
    // converted to cp1251 for the message.
    if (configured.empty()) return std::nullopt;
    return ReceiptMessage{
        ReceiptMessageKind::Information,
        Lang("Настройка каталога сохранения чеков", "Настройка каталога збереження чеків"),
        Lang("Было обнаружено, что каталог для сохранения чеков настроен некорректно. \r"
             "Выполнена перенастройка в каталог\r",
             "Було виявлено, що каталог для збереження чеків настроєний некоректно. \r"
             "Виконано перенастроювання в каталог\r") +
            Utf8ToCp1251(settings.ReceiptPath())};
  }
  // When neither folder is usable, the setting is left unchanged and the message names no path.
  return ReceiptMessage{
      ReceiptMessageKind::Information,
      Lang("Настройка каталога сохранения чеков", "Настройка каталога збереження чеків"),
      Lang("Каталог для сохранения чеков настроен некорректно",
           "Каталог для збереження чеків настроєний некоректно")};
}

namespace {

// Two receipts of one second (an operation and its automatic recovery) must not share a file:
// the later one gets "_2", "_3", ... and still sorts after the first.
std::string FreeReceiptName(std::string_view receiptDir, const std::string& clockName) {
  const std::string base = WithSeparator(receiptDir) + PathWithoutExt(clockName);
  const std::string ext = ExtOf(clockName);
  std::string candidate = base + ext;
  // Tries the plain name, then _2 up to _999, and if all of them exist the last candidate is
  // returned as is. Since '_' sorts after '.', "x_2.it$" follows "x.it$".
  for (int n = 2; FileExistsName(candidate) && n < 1000; ++n) {
    candidate = base + "_" + std::to_string(n) + ext;
  }
  return candidate;
}

}  // namespace

bool ReceiptStage(std::string_view text, std::string_view receiptDir, const LocalDateTime& now,
                  StagedReceipt& staged) {
  // The content is kept so ReceiptSave can tell whether the final text still matches what was
  // staged.
  staged.content.assign(text);
  return staged.file.Stage(FreeReceiptName(receiptDir, ReceiptFileName(now)), staged.content);
}

bool ReceiptStage(const TInit& settings, std::string_view text, const LocalDateTime& now,
                  StagedReceipt& staged) {
  return ReceiptStage(text, settings.ReceiptPath(), now, staged);
}

ReceiptSaveResult ReceiptSave(std::string_view text, std::string& fileName, std::string_view note,
                              std::string_view receiptDir, std::string_view fallbackDir,
                              const LocalDateTime& now, StagedReceipt* staged) {
  std::string content(text);
  // The note goes after a CR LF and is wrapped at a fixed 32 columns, whatever the receipt's own
  // width.
  if (!note.empty()) content += "\r\n" + WrapText(note, 32);
  ReceiptSaveResult result;
  if (staged != nullptr) {
    // Its name was free when it was staged; a receipt saved since under that name is not
    // replaced.
    const bool usable = fileName.empty() && staged->file.Staged() && staged->content == content &&
                        !FileExistsName(staged->file.Path());
    if (usable) {
      // fileName is set before the commit, so if the commit fails the ordinary write below targets
      // the staged path.
      fileName = staged->file.Path();
      if (staged->file.Commit().written) {
        result.saved = true;
        return result;
      }
    }
    // Reached when the staged file was unusable or its commit failed; it is dropped in either
    // case.
    staged->file.Discard();
  }
  if (fileName.empty()) fileName = FreeReceiptName(receiptDir, ReceiptFileName(now));
  if (WriteFileAtomically(fileName, content).written) {
    result.saved = true;
    return result;
  }
  // Only the file-name part moves to the fallback folder; fileName itself keeps the first path.
  const std::string fallback = WithSeparator(fallbackDir) + FileNameOf(fileName);
  result.saved = result.inFallback = WriteFileAtomically(fallback, content).written;
  result.message = ReceiptMessage{
      ReceiptMessageKind::Error, ErrorTitle(),
      result.saved
          ? Lang("Ошибка при сохранениии чека операции! \rЧек сохранен в каталоге размещения "
                 "программы. При необходимости воспользуйтесь функцией \"Сохранить как\".",
                 "Помилка при збереженні чеку операції! \rЧек збережений в каталозі розміщення "
                 "програми. У разі необхідності застосуйте функцію \"Зберегти як\".")
          : Lang("Ошибка при сохранениии чека операции! \rЧек не был сохранен! При "
                 "необходимости воспользуйтесь функцией \"Сохранить как\".",
                 "Помилка при збереженні чеку операції! \rЧек не був збережений! У разі "
                 "необхідності застосуйте функцію \"Зберегти як\".")};
  // The program's folder is a data folder here, not where the user looks: the file is named.
  if (result.saved) result.message->text += "\r" + Utf8ToCp1251(fallback);
  return result;
}

ReceiptSaveResult ReceiptSave(const TInit& settings, std::string_view text, std::string& fileName,
                              std::string_view note, const LocalDateTime& now,
                              StagedReceipt* staged) {
  return ReceiptSave(text, fileName, note, settings.ReceiptPath(), settings.Folders().dataDir, now,
                     staged);
}

std::vector<std::string> ListReceiptNames(std::string_view dir) {
  const std::string folder = WithSeparator(dir);
  // An empty dir lists the current directory, and the returned paths are then bare names.
  DIR* handle = ::opendir(folder.empty() ? "." : folder.c_str());
  if (handle == nullptr) return {};
  // Every name and its case-folded key go into one buffer, and the sort moves small entries:
  // a large folder costs no allocation per name until the paths are made.
  struct Entry {
    std::size_t at;  // the key, then the name, each length bytes
    std::size_t length;
  };
  std::string buffer;
  std::vector<Entry> entries;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name(entry->d_name);
    if (name.empty() || name.front() == '.' || !HasReceiptExtension(name)) continue;
    // The entry's type comes with the name; only links and file systems that do not give it
    // cost a stat.
    if (entry->d_type != DT_REG) {
      // Links and entries of unknown type are kept only if FileSizeOf succeeds on them; other
      // types, such as folders, are skipped.
      if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
      if (FileSizeOf(folder + std::string(name)) < 0) continue;
    }
    // Offsets rather than views are stored because the buffer reallocates as it grows. Key and
    // name share one length, which relies on UpperText keeping the byte count.
    entries.push_back(Entry{buffer.size(), name.size()});
    buffer += UpperText(name);
    buffer += name;
  }
  ::closedir(handle);
  const std::string_view all(buffer);
  // Ties in the key are broken by the exact name, so "A.it$" comes before "a.it$" whatever order
  // readdir gave.
  std::sort(entries.begin(), entries.end(), [all](const Entry& a, const Entry& b) {
    const int byKey = all.substr(a.at, a.length).compare(all.substr(b.at, b.length));
    if (byKey != 0) return byKey < 0;
    return all.substr(a.at + a.length, a.length) < all.substr(b.at + b.length, b.length);
  });
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const Entry& entry : entries) {
    std::string& path = paths.emplace_back();
    path.reserve(folder.size() + entry.length);
    path.append(folder).append(all.substr(entry.at + entry.length, entry.length));
  }
  return paths;
}

std::vector<std::string> ListReceipts(std::string_view dir) {
  std::vector<std::string> paths = ListReceiptNames(dir);
  // Drops empty files as well as any that FileSizeOf reports an error for.
  std::erase_if(paths, [](const std::string& path) { return FileSizeOf(path) <= 0; });
  return paths;
}

ReceiptMessage ReceiptNotFoundMessage(ReceiptMessageKind kind) {
  // Only the title depends on the kind; the text is the same for both.
  return ReceiptMessage{kind,
                        kind == ReceiptMessageKind::Error
                            ? ErrorTitle()
                            : Lang("Просмотр чеков", "Проглядання чеків"),
                        Lang("Чек не найден, воспользуйтесь функцией \"Открыть...\"",
                             "Чек не знайдений, скористайтеся функцією \"Відкрити...\"")};
}

}  // namespace rudiv
