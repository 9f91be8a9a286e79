#include "vcard/InProcessChannel.h"

namespace rudiv::vcard {

InProcessChannel::InProcessChannel(CardEngine& engine, TearPlan plan) : slot_(engine, plan) {
  slot_.Engine().PowerOn();
}

bool InProcessChannel::PresentNow() {
  bool reinserted = false;
  bool present = slot_.Present(&reinserted);
  if (reinserted) slot_.Engine().PowerOn();
  return present;
}

void InProcessChannel::Insert() {
  if (PresentNow()) return;
  slot_.Insert();
  slot_.Engine().PowerOn();
}

bool InProcessChannel::Transmit(const ShortText& command, ShortText& response,
                                std::uint16_t& statusWord) {
  response.clear();
  statusWord = kNoAnswerStatusWord;
  if (!PresentNow()) return false;
  auto answer = slot_.Process(command);
  // A longer answer would not fit the reader's receive buffer: nothing arrives then.
  if (!answer || answer->size() > kResponseCapacity) return false;
  return JudgeResponse(*answer, response, statusWord) == 0;
}

TransmitFunction InProcessChannel::AsTransmitFunction() {
  return [this](const ShortText& command, ShortText& response, std::uint16_t& statusWord) {
    return Transmit(command, response, statusWord);
  };
}

}  // namespace rudiv::vcard
