#pragma once
// The reader test of the settings dialog: a reader object of the dialog's own talks to the
// chosen reader and its card, one result line per step. The reader the card watch holds lets go
// of the reader first when it is the same one, or the test could not reach the card.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Texts.h"
#include "terminal/ReaderPort.h"

namespace rudiv {

// One step: check talks to the reader; its line is good or bad by the result, and a failed
// step ends the test.
struct ReaderTestStep {
  std::function<bool(ReaderPort& reader)> check;
  BilingualText good;
  BilingualText bad;
};

// The exchange with the reader, the card in it, the exchange with the card (its answer to
// reset), in this order.
std::vector<ReaderTestStep> StandardReaderTestSteps();

struct ReaderTestOutcome {
  std::vector<BilingualText> lines;  // one per step that ran
  bool passed = false;               // every step was good
  bool mainReleased = false;         // the card watch's reader gave up the tested reader
};

// Tests the reader named name with own. When main holds the same reader it disconnects and
// drops it; then wait (about 100 ms) lets the reader settle before the steps run.
ReaderTestOutcome RunReaderTest(
    ReaderPort& own, ReaderPort& main, const std::string& name,
    const std::function<void(std::int32_t ms)>& wait,
    const std::vector<ReaderTestStep>& steps = StandardReaderTestSteps());

}  // namespace rudiv
