#pragma once
// A card that answers from a script: each command must be the next one expected, byte for
// byte, and gets the scripted answer. What was sent is kept for the assertions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ShortText.h"
#include "reader/CardChannel.h"

namespace rudiv::test {

// "00 A4 00 00" as bytes (blanks ignored).
ShortText H(std::string_view hex);

struct Step {
  std::string command;  // hexadecimal
  std::string answer;   // hexadecimal response data
  std::uint16_t sw = 0x9000;
};

class ScriptedCard {
 public:
  ScriptedCard() = default;
  explicit ScriptedCard(std::vector<Step> steps) : steps_(std::move(steps)) {}

  void Add(const Step& step) { steps_.push_back(step); }
  void Add(const std::vector<Step>& steps) {
    steps_.insert(steps_.end(), steps.begin(), steps.end());
  }

  // The exchange function. A command out of script is answered 6D00 and noted as a mismatch.
  ExchangeFunction Exchange();

  const std::vector<ShortText>& Sent() const { return sent_; }
  // Every scripted step was used and nothing else was sent.
  bool Done() const { return next_ == steps_.size() && mismatches_.empty(); }
  // Human-readable account of what went wrong, for assertion messages.
  std::string Report() const;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<ShortText> sent_;
  std::vector<std::string> mismatches_;
};

// Upper-case hexadecimal with blanks, for messages.
std::string Spaced(std::string_view bytes);

}  // namespace rudiv::test
