#pragma once
// A reader with the simulated card behind it whose answers the fuzz input may replace, change or
// lose. Each command takes one decision byte: most values let the card answer as it does; the
// others answer raw bytes from the input without the card, change the card's status word, a
// byte or the length of its answer, pull the card out before the command, or lose the answer
// after the card acted, or (with a kill set) end the program before the command. Without input (or
// past its end) the card answers untouched.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FuzzInput.h"
#include "terminal/ReaderPort.h"
#include "vcard/CardEngine.h"
#include "vcard/InProcessChannel.h"

namespace rudiv::fuzz {

class FuzzedReader final : public ReaderPort {
 public:
  static constexpr const char* kName = "Fuzzed Reader 0";

  explicit FuzzedReader(vcard::CardEngine& engine) : engine_(engine), channel_(engine) {}

  // Null: the card answers untouched from now on.
  void Fuzz(FuzzInput* input) { input_ = input; }
  // What ends the program before a command (it throws); empty: that decision changes nothing.
  void KillWith(std::function<void()> kill) { kill_ = std::move(kill); }
  void InsertCard() { channel_.Insert(); }
  std::size_t Commands() const { return commands_; }

  ShortText ReaderAt(int index, bool) override {
    return index == 1 ? ShortText(kName) : ShortText();
  }
  void SetReader(const std::string& name) override { name_ = name; }
  const std::string& ReaderName() const override { return name_; }
  bool CardPresent() override { return channel_.Present(); }
  bool Connect(std::string& atr) override;
  void Disconnect() override {}
  TransmitFunction Transmit() override;

 private:
  bool Send(const ShortText& command, ShortText& response, std::uint16_t& statusWord);

  vcard::CardEngine& engine_;
  vcard::InProcessChannel channel_;
  FuzzInput* input_ = nullptr;
  std::function<void()> kill_;
  std::string name_;
  std::size_t commands_ = 0;
};

}  // namespace rudiv::fuzz
