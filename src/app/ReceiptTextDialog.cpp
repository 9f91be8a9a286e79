/*
 * Shows the contents of one receipt file as read-only fixed-width text in a dialog, or a message
 * in the user's language when the file can't be read.
 */
#include "app/ReceiptTextDialog.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include "app/QtTexts.h"
#include "common/Files.h"
#include "receipts/ReceiptFiles.h"

namespace rudiv::gui {

ReceiptTextDialog::ReceiptTextDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReceiptText"));
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setStyleSheet(QStringLiteral("background: #D8D0F8; color: #403880;"));
  layout->addWidget(text_);
  resize(380, 520);
}

bool ReceiptTextDialog::OpenFile(const std::string& path) {
  setWindowTitle(LangQ("Чек", "Чек"));
  std::string bytes;
  const std::int64_t size = FileSizeOf(path);
  // An empty file, a file over kMaxReceiptFileBytes and a failed read all count as unreadable. The
  // size test comes first, so an oversized file is never read at all.
  const bool read = size > 0 && static_cast<std::size_t>(size) <= kMaxReceiptFileBytes &&
                    ReadFileBytes(path, bytes, static_cast<std::size_t>(size));
  text_->setPlainText(read ? ToQ(bytes)
                           : LangQ("Ошибка чтения из файла", "Помилка при зчитуванні файлу"));
  // The accessible name is copied from the window title set at the top of this method.
  text_->setAccessibleName(windowTitle());
  return read;
}

}  // namespace rudiv::gui
