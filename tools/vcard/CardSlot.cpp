#include "vcard/CardSlot.h"

namespace rudiv::vcard {

CardSlot::CardSlot(CardEngine& engine, TearPlan plan) : engine_(engine), plan_(plan) {}

std::optional<std::string> CardSlot::Process(const std::string& apdu) {
  ++commands_;
  bool tearHere = plan_.atCommand != 0 && commands_ == plan_.atCommand;
  if (tearHere && !plan_.commandRuns) {
    TearOut();
    return std::nullopt;
  }
  std::string answer = engine_.Process(apdu);
  if (tearHere || answer.empty()) {
    TearOut();
    return std::nullopt;
  }
  return answer;
}

bool CardSlot::Present(bool* justReinserted) {
  if (justReinserted != nullptr) *justReinserted = false;
  if (!present_ && backAt_ && Clock::now() >= *backAt_) {
    Insert();
    if (justReinserted != nullptr) *justReinserted = true;
  }
  return present_;
}

void CardSlot::Remove() {
  if (present_) engine_.PowerOff();
  present_ = false;
  backAt_.reset();
}

void CardSlot::Insert() {
  present_ = true;
  backAt_.reset();
}

void CardSlot::TearOut() {
  Remove();
  if (plan_.reinsertAfter) backAt_ = Clock::now() + *plan_.reinsertAfter;
}

}  // namespace rudiv::vcard
