#include "FuzzedReader.h"

namespace rudiv::fuzz {

namespace {

enum class Change : std::uint8_t {
  RawAnswer = 6,  // 6..9: the input answers instead of the card
  StatusWord = 10,
  FlipByte = 11,
  Truncate = 12,
  RemoveBefore = 13,
  LoseAnswer = 14,
  Kill = 15,
};

Change ChangeOf(std::uint8_t decision) {
  const std::uint8_t value = decision % 16;
  if (value >= 6 && value <= 9) return Change::RawAnswer;
  if (value >= 10) return static_cast<Change>(value);
  return static_cast<Change>(0);  // the card answers untouched
}

}  // namespace

bool FuzzedReader::Connect(std::string& atr) {
  atr.clear();
  if (!CardPresent()) return false;
  engine_.Reset();
  atr = engine_.Atr();
  if (input_ != nullptr && input_->Byte() % 16 == 15) atr = input_->Counted(33);
  return true;
}

TransmitFunction FuzzedReader::Transmit() {
  return [this](const ShortText& command, ShortText& response, std::uint16_t& statusWord) {
    return Send(command, response, statusWord);
  };
}

bool FuzzedReader::Send(const ShortText& command, ShortText& response, std::uint16_t& statusWord) {
  ++commands_;
  const Change change = input_ == nullptr ? Change{} : ChangeOf(input_->Byte());
  switch (change) {
    case Change::RawAnswer: {
      // The bytes a card could send: data, then SW1 SW2, judged as every channel judges them.
      std::string received = input_->Counted(kResponseCapacity);
      received.push_back(static_cast<char>(input_->Byte()));
      received.push_back(static_cast<char>(input_->Byte()));
      return JudgeResponse(received, response, statusWord) == 0;
    }
    case Change::RemoveBefore:
      channel_.Remove();
      break;
    case Change::Kill:
      if (kill_) kill_();
      break;
    default:
      break;
  }
  const bool ok = channel_.Transmit(command, response, statusWord);
  switch (change) {
    case Change::StatusWord:
      statusWord = input_->Word();
      return (statusWord >> 8) == 0x90;
    case Change::FlipByte:
      if (!response.empty()) {
        const std::size_t at = input_->Byte() % response.size();
        response[at] = static_cast<char>(response[at] ^ (input_->Byte() | 1));
      }
      return ok;
    case Change::Truncate:
      response.resize(input_->Byte() % (response.size() + 1));
      return ok;
    case Change::LoseAnswer:
      channel_.Remove();
      response.clear();
      statusWord = kNoAnswerStatusWord;
      return false;
    default:
      return ok;
  }
}

}  // namespace rudiv::fuzz
