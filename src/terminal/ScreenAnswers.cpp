#include "terminal/ScreenAnswers.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "common/Numbers.h"
#include "terminal/TerminalState.h"

namespace rudiv::script {

namespace {

void MoveSelectionTo(ScriptedTerminal& t, int item) {
  for (int i = 0; i < 64 && t.SelectedItem() != item; ++i) {
    const int before = t.SelectedItem();
    if (before < item) {
      t.PressDown();
    } else {
      t.PressUp();
    }
    if (t.SelectedItem() == before) return;
  }
}

}  // namespace

ScriptStep AnswerScreens(ScreenAnswers answers) {
  // The terminal may copy its steps: what the script remembers lives beside it.
  struct Progress {
    ScreenAnswers answers;
    std::size_t pin = 0;
    std::size_t amount = 0;
    int acted = -1;  // the state acted in; reset when another state shows
    bool menuDone = false;
    bool interrupted = false;
  };
  auto p = std::make_shared<Progress>();
  p->answers = std::move(answers);
  return [p](ScriptedTerminal& t) {
    const std::uint8_t state = t.State().ScreenState;
    if (state == p->acted) return false;
    p->acted = state;
    const ScreenAnswers& a = p->answers;
    if (state == a.interruptAt && !p->interrupted) {
      p->interrupted = true;
      if (a.interrupt) a.interrupt(t);
      return false;
    }
    switch (state) {
      case kStateNoReader:
      case kStateInsertCard:
      case kStateRemoveCard:
        t.EndProgram();
        break;
      case kStateInfo:
      case kStateError:
      case kStateConfirmPayment:
        t.PressSelect();
        break;
      case kStateFirstChoice:
      case kStateOrderInstrument: {
        int row = 0;
        for (const TInstrument& entry : t.State().InstrumentList) {
          if (a.entry && a.entry(entry)) {
            row = entry.DisplayRow;
            break;
          }
        }
        if (row == 0 && state == kStateOrderInstrument) row = 1;
        if (row == 0) {
          t.PressCancel();
          break;
        }
        MoveSelectionTo(t, row);
        t.PressSelect();
        break;
      }
      case kStatePinEntry: {
        if (!a.pins.empty()) {
          for (char digit : a.pins[std::min(p->pin, a.pins.size() - 1)]) t.PressDigit(digit);
        }
        ++p->pin;
        t.PressSelect();
        break;
      }
      case kStateLoadAmount: {
        const std::uint32_t amount =
            a.loadAmounts.empty() ? 0
                                  : a.loadAmounts[std::min(p->amount, a.loadAmounts.size() - 1)];
        ++p->amount;
        for (char digit : IntToText(static_cast<std::int32_t>(amount))) t.PressDigit(digit);
        t.PressSelect();
        break;
      }
      case kStateMenu: {
        if (a.menuCode != 0 && !p->menuDone) {
          p->menuDone = true;
          const ShortText& codes = t.State().MenuCodes;
          const std::size_t at = codes.find(static_cast<char>(a.menuCode));
          if (at != ShortText::npos) {
            MoveSelectionTo(t, static_cast<int>(at) + 1);
            t.PressSelect();
            break;
          }
        }
        if (a.leaveAtMenu) t.PressCancel();
        break;
      }
      default:
        // A busy screen: the next one is acted on.
        p->acted = -1;
        break;
    }
    return false;
  };
}

}  // namespace rudiv::script
