#pragma once
// The reader as the card watch sees it: list and choose readers, see the card, connect. The
// PC/SC reader is one; tests put a simulated card behind another.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ShortText.h"
#include "reader/CardChannel.h"
#include "reader/StdReader.h"

namespace rudiv {

class ReaderPort {
 public:
  virtual ~ReaderPort() = default;
  // The index-th reader (from 1); empty past the end.
  virtual ShortText ReaderAt(int index, bool availableOnly) = 0;
  // The readers ReaderAt(1..limit, true) gives, in one go where the reader can.
  virtual std::vector<ShortText> AvailableReaders(std::size_t limit) {
    std::vector<ShortText> names;
    for (std::size_t i = 1; i <= limit; ++i) {
      ShortText name = ReaderAt(static_cast<int>(i), true);
      if (name.empty()) break;
      names.push_back(std::move(name));
    }
    return names;
  }
  virtual void SetReader(const std::string& name) = 0;
  virtual const std::string& ReaderName() const = 0;
  virtual bool CardPresent() = 0;
  // Connects to the card and reads its answer to reset.
  virtual bool Connect(std::string& atr) = 0;
  virtual void Disconnect() = 0;
  // The raw command channel to the connected card.
  virtual TransmitFunction Transmit() = 0;
  // The result code of the last call to the reader service (0: it answered); a reader that
  // cannot fail that way always says 0.
  virtual std::int32_t LastResult() const { return 0; }
};

class PcscReaderPort final : public ReaderPort {
 public:
  explicit PcscReaderPort(TScReader& reader) : reader_(reader) {}
  // A reader of its own, with a PC/SC context apart from the program's (the settings dialog
  // tests readers with one).
  PcscReaderPort() : owned_(std::make_unique<TScReader>()), reader_(*owned_) {}

  ShortText ReaderAt(int index, bool availableOnly) override {
    return reader_.ReaderAt(index, availableOnly);
  }
  std::vector<ShortText> AvailableReaders(std::size_t limit) override {
    return reader_.AvailableReaders(limit);
  }
  void SetReader(const std::string& name) override { reader_.SetReader(name); }
  const std::string& ReaderName() const override { return reader_.ReaderName(); }
  bool CardPresent() override { return reader_.CardPresent(); }
  bool Connect(std::string& atr) override { return reader_.Connect(atr); }
  void Disconnect() override { reader_.Disconnect(); }
  TransmitFunction Transmit() override { return reader_.AsTransmitFunction(); }
  std::int32_t LastResult() const override { return reader_.LastResult(); }

 private:
  std::unique_ptr<TScReader> owned_;
  TScReader& reader_;
};

}  // namespace rudiv
