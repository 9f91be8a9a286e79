#include "ScriptedCard.h"

#include "card/CommandBytes.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv::test {

ShortText H(std::string_view hex) {
  return cardbytes::Hex(hex);
}

std::string Spaced(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (!text.empty()) text += ' ';
    text += UpperText(ByteToHex(static_cast<std::uint8_t>(c)));
  }
  return text;
}

ExchangeFunction ScriptedCard::Exchange() {
  return [this](const ShortText& command, ShortText& response, std::uint16_t& statusWord) {
    sent_.push_back(command);
    response.clear();
    if (next_ >= steps_.size()) {
      mismatches_.push_back("unexpected " + Spaced(command));
      statusWord = 0x6D00;
      return false;
    }
    const Step& step = steps_[next_];
    if (H(step.command) != command) {
      mismatches_.push_back("step " + std::to_string(next_ + 1) + ": expected " +
                            Spaced(H(step.command)) + ", got " + Spaced(command));
      statusWord = 0x6D00;
      return false;
    }
    ++next_;
    response = H(step.answer);
    statusWord = step.sw;
    return (step.sw >> 8) == 0x90;
  };
}

std::string ScriptedCard::Report() const {
  std::string text;
  for (const std::string& m : mismatches_) text += m + "\n";
  if (next_ < steps_.size()) {
    text += "unused from step " + std::to_string(next_ + 1) + ": " +
            Spaced(H(steps_[next_].command)) + "\n";
  }
  return text;
}

}  // namespace rudiv::test
