#pragma once
// What the dialog tests share: readers listed by name, and finding a dialog's controls by the
// names they carry.
#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <vector>

#include "terminal/ReaderPort.h"

namespace rudiv::guitest {

// Readers that are there by name; the card is in every one of them or in none.
class ListedReaders final : public ReaderPort {
 public:
  explicit ListedReaders(std::vector<std::string> names, bool card = true)
      : names_(std::move(names)), card_(card) {}

  ShortText ReaderAt(int index, bool) override {
    return index >= 1 && index <= static_cast<int>(names_.size()) ? names_[index - 1] : ShortText();
  }
  void SetReader(const std::string& name) override { name_ = name; }
  const std::string& ReaderName() const override { return name_; }
  bool CardPresent() override { return card_ && !name_.empty(); }
  bool Connect(std::string& atr) override {
    atr = card_ ? "\x3b\x02\x14\x50" : "";
    return card_ && !name_.empty();
  }
  void Disconnect() override { ++disconnects; }
  TransmitFunction Transmit() override { return {}; }

  int disconnects = 0;

 private:
  std::vector<std::string> names_;
  bool card_;
  std::string name_;
};

// Types text into the widget one character at a time, as a keyboard of any layout does (Qt's
// own test typing knows Latin-1 keys only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

// The control of that name; its page of a tab widget is brought to the front first, as a
// person would.
template <class Widget>
Widget* Control(QWidget& dialog, const char* name) {
  auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) throw std::runtime_error(std::string("no control ") + name);
  if (auto* pages = dialog.findChild<QTabWidget*>()) {
    for (int i = 0; i < pages->count(); ++i) {
      if (pages->widget(i)->isAncestorOf(widget)) pages->setCurrentIndex(i);
    }
  }
  return widget;
}

}  // namespace rudiv::guitest
