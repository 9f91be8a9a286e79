#pragma once
// Card files for demonstrations and tests: the four kinds of card the client meets, each with a
// hryvnia purse and check and (newer cards) a check in another currency, with journal entries.
#include <string>

#include "common/Clock.h"
#include "vcard/engine/CardState.h"

namespace rudiv::vcard {

enum class CardProfileKind {
  Older,      // application 1.x: instrument folders DF01 (purse) and DF02 (check)
  Newer,      // application 2.x: directory and instrument records
  Plain,      // newer card whose answer to reset lacks "NBU"
  SecondAid,  // newer card that answers only the second application identifier, T=0 style
};

// The issuer master key of the demo cards. The simulated server must be given the same value.
inline constexpr const char* kDemoMasterKeyHex = "0123456789ABCDEFFEDCBA9876543210";

struct CardProfile {
  CardProfileKind kind = CardProfileKind::Newer;
  std::string masterKeyHex = kDemoMasterKeyHex;
  std::string cardPin = "1234";
  std::string accountPin = "5678";
  // Dates are set around this day (issued a year before, valid for years after); the
  // journal entries lie in the days before it. Default: today.
  LocalDateTime today{};
};

// The demo card of a profile; false when the profile's key or PINs are not valid. clock gives
// today when the profile names no day (empty: the system clock).
bool DemoCardState(const CardProfile& profile, CardState& state, const Clock& clock = {});
// Writes the demo card file of a profile (atomically).
bool WriteDemoCard(const std::string& path, const CardProfile& profile, const Clock& clock = {});

}  // namespace rudiv::vcard
