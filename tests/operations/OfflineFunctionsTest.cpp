// The offline card functions on the simulated card: card information, parameters, limits,
// journals and the PIN change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TerminalRig.h"
#include "operations/OfflineFunctions.h"

namespace rudiv::testing {
namespace {

using namespace script;

// Menu rows of an instrument on a card without servers.
enum MenuRow {
  // Rows count from 1 in menu order, so each later row is one more than the one before it, and
  // kRowCardInfo is 6.
  kRowPayments = 1,
  kRowLoadings,
  kRowPinChange,
  kRowLimits,
  kRowParams,
  kRowCardInfo,
  kRowChoose,
};

// Into the menu with table row `row` chosen (1 purse, 2 hryvnia check, 3 dollar check).
std::vector<ScriptStep> ToMenu(int row = 1) {
  // Steps that wait for the first-choice screen, pick the instrument row and confirm, then wait
  // until the menu is up. That way the next step never acts on a screen that is still being drawn.
  return {WaitFor(kStateFirstChoice), SelectItem(row), Select(), WaitFor(kStateMenu)};
}
// Picks and confirms a menu row without waiting for anything afterwards. Callers add their own
// WaitFor for the state that row is expected to open.
std::vector<ScriptStep> Open(int menuRow) {
  return {SelectItem(menuRow), Select()};
}
// Stops the program from inside the script, so rig.Run() returns once the checks before it have
// passed.
ScriptStep End() {
  return Do([](ScriptedTerminal& s) { s.EndProgram(); });
}

// The last screen drawn in a state.
std::string ScreenIn(const ScriptedTerminal& t, std::uint8_t state) {
  // Walks the screens from newest to oldest, so a state drawn more than once yields its latest
  // text. When the state was never drawn, the returned text names it, so a failed EXPECT_EQ says
  // which state was missing.
  for (auto it = t.Screens().rbegin(); it != t.Screens().rend(); ++it) {
    if (it->state == state) return it->text;
  }
  return "(state " + std::to_string(state) + " not shown)";
}

// One row of the view table: the language, the instrument row and the menu row to open, the state
// the view must reach, and the full text expected there.
struct ViewCase {
  const char* name;
  bool russian;
  int instrumentRow;
  int menuRow;
  std::uint8_t state;
  std::string screen;
};

TEST(OfflineFunctions, ViewsInBothLanguages) {
  // Each expected screen is compared in full: the title, the column header, and every row with its
  // ">" cursor on the first one.
  const std::vector<ViewCase> table = {
      {"card information", true, 1, kRowCardInfo, kStateCardInfo,
       "Просмотр общей информации о карте\n"
       "  # Параметр | Значение\n"
       "  > Номер карты | 5902910000010485788\n"
       "    Тип карты | платежная\n"
       "    Срок действия | 01.06.2028\n"
       "    Операционная система | RUDIOS 2.2\n"
       "    Платежное приложение | DOZUZIR 2.22\n"},
      {"card information uk", false, 1, kRowCardInfo, kStateCardInfo,
       "Перегляд загальної інформації про картку\n"
       "  # Параметр | Значення\n"
       "  > Номер картки | 5902910000010485788\n"
       "    Тип картки | платіжна\n"
       "    Термін дії | 01.06.2028\n"
       "    Операційна система | RUDIOS 2.2\n"
       "    Платіжний додаток | DOZUZIR 2.22\n"},
      {"purse parameters", true, 1, kRowParams, kStateParams,
       "Просмотр параметров кошелька\n"
       "  # Параметр | Значение\n"
       "  > Тип инструмента | кошелек\n"
       "    Валюта | гривна\n"
       "    Остаток на карте | 1500,00\n"
       "    Срок действия | 01.06.2026\n"
       "    Тип ПИН-кода карты | глобальный\n"
       "    Тип ПИН-кода счета | глобальный\n"},
      {"check parameters uk", false, 2, kRowParams, kStateParams,
       "Перегляд параметрів чеку\n"
       "  # Параметр | Значення\n"
       "  > Тип інструменту | чек\n"
       "    Валюта | гривня\n"
       "    Залишок на картці | 2500,00\n"
       "    Термін дії | 01.06.2026\n"
       "    Тип ПІН-коду картки | локальний\n"
       "    Тип ПІН-коду рахунку | глобальний\n"},
      {"purse limits", true, 1, kRowLimits, kStateLimits,
       "Просмотр лимитов кошелька\n"
       "  # Лимит | Сумма\n"
       "  > Одиночная операция платежа | 200,00\n"
       "    Сумма платежей за день | 5000,00\n"
       "    Одиночная операция обналичивания | 0,00\n"
       "    Сумма обналичиваний за день | 0,00\n"
       "    Одиночная загрузка | 3000,00\n"
       "    Максимальный остаток инструмента | 5000,00\n"},
      {"check limits uk", false, 2, kRowLimits, kStateLimits,
       "Перегляд лімітів чеку\n"
       "  # Ліміт | Сума\n"
       "  > Разова операція платежу | 1000,00\n"
       "    Сума платежів за день | 3000,00\n"
       "    Разова видача готівки | 0,00\n"
       "    Видача готівки за день | 0,00\n"
       "    Разове завантаження | 5000,00\n"
       "    Максимальний залишок інструменту | 10000,00\n"},
      {"purse payments", true, 1, kRowPayments, kStateJournal,
       "Просмотр журнала платежей кошельком\n"
       "  > 1. Платеж с карты 100,00 грн / Остаток до операции: 1600,00 грн | "
       "31.05.2024  12:30 / Успешное завершение\n"},
      {"check loadings uk", false, 2, kRowLoadings, kStateJournal,
       "Перегляд журналу завантажень чеку\n"
       "  > 1. Завантаж. з рахунку 500,00 грн / Залишок до операції: 2000,00 грн | "
       "30.05.2024  12:30 / Успішне завершення\n"},
      {"check payments from the account", true, 2, kRowPayments, kStateJournal,
       "Просмотр журнала платежей чеком\n"
       "  > 1. Платеж со счета 120,00 грн /  | 31.05.2024  12:30 / Успешное завершение\n"},
  };
  // Each case builds a fresh rig, so card state, language and recorded screens never carry over
  // from the case before.
  for (const ViewCase& c : table) {
    SCOPED_TRACE(c.name);
    RigOptions options;
    options.russian = c.russian;
    TerminalRig rig(options);
    ScriptedTerminal& t = *rig.terminal;
    // Opens the view. Cancel then has to bring the menu back before End(), which checks that Back
    // leaves the view instead of ending the session.
    t.Then(ToMenu(c.instrumentRow)).Then(Open(c.menuRow));
    // Back returns to the menu.
    t.Then({WaitFor(c.state), Cancel(), WaitFor(kStateMenu), End()});
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    EXPECT_EQ(ScreenIn(t, c.state), c.screen);
  }
}

// Row 3 is an instrument whose payment journal is empty, so the info screen appears instead of a
// journal.
TEST(OfflineFunctions, EmptyJournalSaysSoForTwoSeconds) {
  for (bool russian : {true, false}) {
    RigOptions options;
    options.russian = russian;
    TerminalRig rig(options);
    ScriptedTerminal& t = *rig.terminal;
    std::int64_t shownAt = 0;
    // The same script runs in both languages; only the expected text changes.
    t.Then(ToMenu(3)).Then(Open(kRowPayments));
    // The time is taken when the info screen appears and again when the menu returns. The gap must
    // be between 2000 and 2300 ms, so up to 300 ms of slack is allowed.
    t.Then({WaitFor(kStateInfo), Do([&](ScriptedTerminal& s) { shownAt = s.NowMs(); }),
            WaitFor(kStateMenu), Do([&](ScriptedTerminal& s) {
              EXPECT_GE(s.NowMs() - shownAt, 2000);
              EXPECT_LE(s.NowMs() - shownAt, 2300);
            }),
            End()});
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    EXPECT_EQ(ScreenIn(t, kStateInfo), russian ? "Журнал пуст!\n" : "Журнал порожнiй!\n");
    // An empty journal must never draw the journal state, not even briefly.
    for (std::uint8_t state : t.StateTrail()) EXPECT_NE(state, kStateJournal);
  }
}

// Shows that a tear during a journal read reports the card error and sends the session back to
// waiting for a card.
TEST(OfflineFunctions, JournalThatCannotBeReadShowsTheCardError) {
  TerminalRig rig;
  ScriptedTerminal& t = *rig.terminal;
  // The card goes at the first command of the journal read; the session then goes back to
  // state 2.
  t.Then(ToMenu()).Then(
      {SelectItem(kRowPayments), Do([&rig](ScriptedTerminal&) {
         // The tear is armed after the row is picked but before Select, so CommandCount() + 1 is
         // the first command the journal read sends.
         rig.card->ArmTear({rig.card->CommandCount() + 1, vcard::TearPoint::When::Before});
       }),
       Select()});
  t.Then({WaitFor(kStateInsertCard), End()});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_TRUE(t.Showed("Ошибка карты\nКарта не отвечает")) << t.LogText();
  // The error does not end the session by itself: no remove-card state.
  EXPECT_EQ(t.StateTrail(), (std::vector<std::uint8_t>{2, 0, 8, 10, 5, 2}));
}

// ---- PIN change ---------------------------------------------------------------------------------

// Steps of one PIN change: the three entries on the on-screen keys.
std::vector<ScriptStep> EnterPins(const std::string& oldPin, const std::string& newPin,
                                  const std::string& confirmation) {
  // Each of the three entries waits for the PIN-change state first, because every step redraws
  // that screen before it accepts digits.
  std::vector<ScriptStep> steps;
  for (const std::string& pin : {oldPin, newPin, confirmation}) {
    steps.push_back(WaitFor(kStatePinChange));
    steps.push_back(Digits(pin));
    steps.push_back(Select());
  }
  return steps;
}

// Goes through the menu to the PIN-change row, then picks a PIN at the choice screen. Row 1 is the
// card PIN and row 2 the account PIN, as the next test shows.
std::vector<ScriptStep> ToPinChange(int pinRow) {
  std::vector<ScriptStep> steps = ToMenu();
  for (ScriptStep& step : Open(kRowPinChange)) steps.push_back(std::move(step));
  steps.push_back(WaitFor(kStatePinChoice));
  steps.push_back(SelectItem(pinRow));
  steps.push_back(Select());
  return steps;
}

TEST(PinChange, CardPinAndAccountPinChangedOnTheCard) {
  // The default card holds a card PIN of 1234 and an account PIN of 5678. For each row, only the
  // chosen PIN must become 24680 while the other stays as it was.
  for (int pinRow : {1, 2}) {
    SCOPED_TRACE(pinRow);
    TerminalRig rig;
    ScriptedTerminal& t = *rig.terminal;
    t.Then(ToPinChange(pinRow))
        .Then(EnterPins(pinRow == 1 ? "1234" : "5678", "24680", "24680"))
        .Then({WaitFor(kStatePinChoice), Cancel(), WaitFor(kStateMenu), End()});
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    EXPECT_EQ(ScreenIn(t, kStateInfo), "ПИН-код сохранен новым значением!\n");
    const vcard::CardState& card = rig.Card();
    EXPECT_EQ(card.cardPin.digits, pinRow == 1 ? "24680" : "1234");
    EXPECT_EQ(card.accountPin.digits, pinRow == 2 ? "24680" : "5678");
    // Nothing typed stays behind.
    EXPECT_TRUE(t.State().OldPin.empty());
    EXPECT_TRUE(t.State().NewPin.empty());
    EXPECT_TRUE(t.State().ConfirmPin.empty());
  }
}

TEST(PinChange, StepsShowTheirPromptsInBothLanguages) {
  for (bool russian : {true, false}) {
    RigOptions options;
    options.russian = russian;
    TerminalRig rig(options);
    ScriptedTerminal& t = *rig.terminal;
    // Two digits typed at step 1 must show as two masks, "[**]", under the prompt for the old PIN.
    t.Then(ToPinChange(1)).Then({WaitFor(kStatePinChange), Digits("12"), End()});
    rig.Run();
    EXPECT_EQ(ScreenIn(t, kStatePinChange), russian ? "Смена ПИН-кода инструмента (шаг 1)\n"
                                                      "ПИН-код для операции:  платеж с карты\n"
                                                      "Тип ПИН-кода:  глобальный ПИН-код карты \n"
                                                      "Введите старый ПИН-код:\n"
                                                      "  [**]\n"
                                                    : "Зміна ПІН-коду інструменту (крок 1)\n"
                                                      "ПІН-код для операціі:  платіж з картки\n"
                                                      "Тип ПІН-коду:  глобальний ПІН-код картки \n"
                                                      "Введіть старий ПІН-код:\n"
                                                      "  [**]\n");
  }
}

// The mismatched confirmation must show an error and restart at step 1. The second, correct round
// must then save 4321.
TEST(PinChange, ConfirmationThatDiffersStartsAgain) {
  TerminalRig rig;
  ScriptedTerminal& t = *rig.terminal;
  // One digit more in the confirmation is a different PIN.
  t.Then(ToPinChange(1))
      .Then(EnterPins("1234", "4321", "43210"))
      .Then({WaitFor(kStateError), WaitFor(kStatePinChange)})
      .Then(EnterPins("1234", "4321", "4321"))
      .Then({WaitFor(kStatePinChoice), End()});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_TRUE(t.Showed("Отказ от смены ПИН-кода\nНовый ПИН-код задан неверно")) << t.LogText();
  // Checks that step 3, the confirmation, was reached in the failing round before the error came.
  EXPECT_TRUE(t.Showed("Смена ПИН-кода инструмента (шаг 3)"));
  EXPECT_EQ(rig.Card().cardPin.digits, "4321");
}

// A wrong old PIN passes the card's answer through to the screen, including the tries left. Cancel
// at the restarted step 1 then shows the kept-PIN message and returns to the PIN choice.
TEST(PinChange, WrongOldPinStartsAgainThenRefusalKeepsThePin) {
  TerminalRig rig;
  ScriptedTerminal& t = *rig.terminal;
  t.Then(ToPinChange(1))
      .Then(EnterPins("9999", "4321", "4321"))
      .Then({WaitFor(kStateError), WaitFor(kStatePinChange), Cancel(), WaitFor(kStateInfo),
             WaitFor(kStatePinChoice), End()});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_TRUE(t.Showed("Ошибка смены ПИН-кода\n0x63c2: Неверный ПИН. Осталось попыток - 2"))
      << t.LogText();
  EXPECT_EQ(ScreenIn(t, kStateInfo), "ПИН-код сохранен старым значением!\n");
  EXPECT_EQ(rig.Card().cardPin.digits, "1234");
  // The failed check is counted on the card: one try gone, two left.
  EXPECT_EQ(rig.Card().cardPin.triesLeft, 2);
}

TEST(PinChange, BlockedPinEndsTheChange) {
  // With one try left, a wrong PIN blocks the PIN (0x63c0). With none left, even the right PIN is
  // refused (0x6983). In both cases the change ends at the PIN choice and the PIN stays 1234.
  for (int triesLeft : {1, 0}) {
    SCOPED_TRACE(triesLeft);
    RigOptions options;
    options.russian = false;
    options.adjust = [triesLeft](vcard::CardState& card) { card.cardPin.triesLeft = triesLeft; };
    TerminalRig rig(options);
    ScriptedTerminal& t = *rig.terminal;
    t.Then(ToPinChange(1))
        .Then(EnterPins(triesLeft == 1 ? "9999" : "1234", "4321", "4321"))
        .Then({WaitFor(kStateError), WaitFor(kStatePinChoice), End()});
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    const std::string code = triesLeft == 1 ? "0x63c0" : "0x6983";
    EXPECT_EQ(ScreenIn(t, kStateError),
              "Помилка змiни ПIН-коду\n" + code + ": ПІН-код блокований\n");
    // No further message, no fresh first step.
    EXPECT_EQ(t.StateTrail().back(), kStatePinChoice);
    // No saved message of either kind may follow the block.
    EXPECT_FALSE(t.Showed("збережений"));
    EXPECT_EQ(rig.Card().cardPin.digits, "1234");
  }
}

// The old PIN is accepted and two digits of the new one are typed. Then either a Cancel or a card
// pull must keep 1234 and show the kept-PIN message. Only the final state differs: the PIN choice
// after Cancel, or the insert-card state after the pull.
TEST(PinChange, AnyOtherKeyOrRemovalKeepsTheOldPin) {
  struct Case {
    const char* name;
    bool remove;
    std::uint8_t end;
  };
  for (const Case& c :
       {Case{"refuse", false, kStatePinChoice}, Case{"card pulled", true, kStateInsertCard}}) {
    SCOPED_TRACE(c.name);
    TerminalRig rig;
    ScriptedTerminal& t = *rig.terminal;
    t.Then(ToPinChange(1))
        .Then({WaitFor(kStatePinChange), Digits("1234"), Select(), WaitFor(kStatePinChange),
               Digits("12")});
    t.Then(c.remove ? RemoveCard(rig) : Cancel());
    t.Then({WaitFor(c.end), End()});
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    EXPECT_EQ(ScreenIn(t, kStateInfo), "ПИН-код сохранен старым значением!\n");
    EXPECT_EQ(rig.Card().cardPin.digits, "1234");
  }
}

// The change data is 16 bytes: an 8-byte block made from the old PIN, followed by one made from
// the new PIN. The two cases cover a 4-digit pair and a 5-digit old PIN with an 8-digit new one.
TEST(PinChange, ChangeDataIsTwoPinBlocks) {
  struct Case {
    const char* oldPin;
    const char* newPin;
    std::string data;
  };
  const std::vector<Case> table = {
      {"1234", "5678",
       std::string("\x12\x34\xFF\xFF\xFF\xFF\xFF\xFF\x56\x78\xFF\xFF\xFF\xFF\xFF\xFF", 16)},
      {"12345", "87654321",
       std::string("\x12\x34\x5F\xFF\xFF\xFF\xFF\xFF\x87\x65\x43\x21\xFF\xFF\xFF\xFF", 16)},
  };
  for (const Case& c : table) {
    ShortText data;
    EXPECT_TRUE(PinChangeData(c.oldPin, c.newPin, data));
    EXPECT_EQ(data, c.data);
  }
  ShortText data;
  // A non-digit in the old PIN makes the build fail, and the output must be left empty.
  EXPECT_FALSE(PinChangeData("12x4", "5678", data));
  EXPECT_TRUE(data.empty());
  // A 17-digit new PIN is refused as too long for its block.
  EXPECT_FALSE(PinChangeData("1234", "12345678901234567", data));
}

}  // namespace
}  // namespace rudiv::testing
