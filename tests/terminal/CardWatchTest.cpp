// The card watch through whole sessions with the simulated card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TerminalRig.h"
#include "common/Files.h"
#include "common/Texts.h"

namespace rudiv::testing {
namespace {

using namespace script;
using States = std::vector<std::uint8_t>;

// The server list that makes the account operations appear in the menu.
void GiveServers(TerminalRig& rig) {
  // A failed ASSERT here returns from this helper only, and the calling test carries on.
  ASSERT_TRUE(WriteFileBytes(rig.dir + "rudiv-terminal.srv",
                             "[Servers]\nServer1=http://127.0.0.1:9/,Bank,1\n"));
  rig.settings->LoadServerList();
  ASSERT_TRUE(rig.settings->HasServers());
}

RigOptions NotInserted() {
  RigOptions options;
  options.cardInserted = false;
  return options;
}

TEST(CardWatch, SessionFromInsertionToRemoval) {
  TerminalRig rig(NotInserted());
  ScriptedTerminal& t = *rig.terminal;
  // Each WaitFor holds the script until that state is entered. Removing the card in the menu must
  // lead back to the insert-card state with no error screen.
  t.Then({WaitFor(kStateInsertCard), InsertCard(rig), WaitFor(kStateFirstChoice), SelectItem(2),
          Select(), WaitFor(kStateMenu), Do([](ScriptedTerminal& s) {
            EXPECT_EQ(s.PanelText(), "Инструмент:  чек; Остаток:  2500,00; Валюта:  гривна");
          }),
          RemoveCard(rig), WaitFor(kStateInsertCard), Cancel()});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  // The trail starts and ends in state 2, the insert-card state the script waits for at both ends.
  EXPECT_EQ(t.StateTrail(), (States{2, 0, 8, 10, 2}));
  // Pulling the card out of the menu shows no message, and the panel forgets the instrument.
  EXPECT_FALSE(t.Showed("Ошибка"));
  EXPECT_EQ(t.PanelText(), "Инструмент не выбран");
  EXPECT_TRUE(t.Ending());
}

TEST(CardWatch, AutoSelectOfAHryvniaCheck) {
  struct Case {
    const char* name;
    bool autoSelect;
    bool orderPending;
    std::uint8_t sessionState;
  };
  // Auto-select takes the card straight to the menu. With auto-select off, or with an order file
  // pending, the session stops at the first choice instead.
  for (const Case& c : {Case{"auto-select on", true, false, kStateMenu},
                        Case{"auto-select off", false, false, kStateFirstChoice},
                        Case{"order pending", true, true, kStateFirstChoice}}) {
    SCOPED_TRACE(c.name);
    TerminalRig rig;
    rig.settings->SetAutoSelectEch(c.autoSelect);
    ScriptedTerminal& t = *rig.terminal;
    if (c.orderPending) {
      ASSERT_TRUE(WriteFileBytes(rig.dir + "order.rudiv", "00"));
      t.State().PendingOrderFile = rig.dir + "order.rudiv";
      // A runner that does nothing is enough to make the pending order count.
      rig.watch->Operations().runOrder = [](const std::string&) {};
    }
    // Ending the program on the expected state leaves the script unfinished. A script used up
    // means that state never came.
    t.Then({WaitFor(c.sessionState), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    if (c.sessionState == kStateMenu) {
      EXPECT_EQ(t.State().CurrentInstrument.IsPurse, 0);
      EXPECT_TRUE(t.State().CurrentInstrument.IsHryvnia());
      EXPECT_TRUE(t.Showed("Выбор операции с чеком (гривна)")) << t.LogText();
    }
  }
}

TEST(CardWatch, ExpiryWarnings) {
  struct Case {
    const char* name;
    int expiryInDays;  // the clock is just past midnight, so this leaves one whole day less
    const char* ru;
    const char* uk;
  };
  // Worked boundary: with expiry 31 days after today's midnight and the clock just past it, 30
  // whole days remain and the near-end warning shows. At 32 days there is none. At 1 day, 0 days
  // remain, and the text is the expired one.
  const std::vector<Case> table = {
      {"31 days left", 32, nullptr, nullptr},
      {"30 days left", 31,
       "Возможно, срок действия карты или ее инструментов близится к завершению!",
       "Можливо, термiн дiї картки або її iнструментiв наближається до завершення!"},
      {"0 days left", 1, "Возможно, срок действия карты или ее инструментов истек!",
       "Можливо, термiн дiї картки або її iнструментiв закiнчився!"},
      {"expired", -3, "Возможно, срок действия карты или ее инструментов истек!",
       "Можливо, термiн дiї картки або її iнструментiв закiнчився!"},
  };
  for (const Case& c : table) {
    for (bool russian : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (russian ? " ru" : " uk"));
      RigOptions options;
      options.russian = russian;
      options.adjust = [&](vcard::CardState& card) {
        // Only the second instrument's expiry changes, which is enough to raise the warning.
        card.instruments[1].expiry = CardDateAfter(options.today, c.expiryInDays);
      };
      TerminalRig rig(options);
      ScriptedTerminal& t = *rig.terminal;
      t.Then({WaitFor(kStateFirstChoice), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
      rig.Run();
      if (c.ru == nullptr) {
        EXPECT_EQ(t.StateTrail(), (States{2, 0, 8}));
      } else {
        // A warning adds one state, 4, before the first choice.
        EXPECT_EQ(t.StateTrail(), (States{2, 0, 4, 8}));
        EXPECT_TRUE(t.Showed(russian ? c.ru : c.uk)) << t.LogText();
      }
    }
  }
}

TEST(CardWatch, ConnectionAttempts) {
  struct Case {
    int failing;
    bool read;
  };
  for (const Case& c : {Case{2, true}, Case{10, true}, Case{11, false}}) {
    SCOPED_TRACE(c.failing);
    TerminalRig rig;
    rig.reader->FailConnects(c.failing);
    ScriptedTerminal& t = *rig.terminal;
    const std::uint8_t end = c.read ? kStateFirstChoice : kStateRemoveCard;
    t.Then({WaitFor(end), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
    // Repeated attempts produce many messages, more than the default allows.
    t.SetMessageLimit(500);
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    // Up to 10 failures, the read succeeds on call failing + 1. With 11 failures, all 11 calls
    // fail and no further attempt is made.
    EXPECT_EQ(rig.reader->ConnectCalls(), c.read ? c.failing + 1 : 11);
    if (c.read) {
      // Each failed attempt pauses 200 ms, so 2 failures give 400 ms. With 11 calls there are 10
      // pauses, 2000 ms.
      EXPECT_EQ(t.PausedMs(), 200 * c.failing);
    } else {
      // About 2 s of attempts, then the error screen's second without input.
      EXPECT_EQ(t.PausedMs(), 2000 + 1000);
      EXPECT_TRUE(t.Showed("Ошибка карты\nКарта не отвечает")) << t.LogText();
      EXPECT_EQ(t.StateTrail(), (States{2, 0, 5, 3}));
    }
  }
}

TEST(CardWatch, CardThatIsNotAPaymentCard) {
  RigOptions options;
  // Ukrainian is chosen, so the error must appear in its Ukrainian wording.
  options.russian = false;
  options.adjust = [](vcard::CardState& card) { card.type = std::string("\x12\0\0\0", 4); };
  TerminalRig rig(options);
  ScriptedTerminal& t = *rig.terminal;
  t.Then({WaitFor(kStateRemoveCard), RemoveCard(rig), WaitFor(kStateInsertCard), Cancel()});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_TRUE(t.Showed("Помилка картки\nНе платіжна картка")) << t.LogText();
  EXPECT_EQ(t.StateTrail(), (States{2, 0, 5, 3, 2}));
}

TEST(CardWatch, BlockedCardCanBeViewedWithoutAccountOperations) {
  RigOptions options;
  options.adjust = [](vcard::CardState& card) { card.blocked = true; };
  TerminalRig rig(options);
  GiveServers(rig);
  ScriptedTerminal& t = *rig.terminal;
  t.Then({WaitFor(kStateFirstChoice), Select(), WaitFor(kStateMenu),
          Do([](ScriptedTerminal& s) { s.EndProgram(); })});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_TRUE(t.Showed("Ошибка карты\nКарта блокирована!")) << t.LogText();
  EXPECT_EQ(t.StateTrail(), (States{2, 0, 5, 3, 8, 10}));
  // This is the menu of MenuWithServersOffersAccountOperations without its first two codes. A
  // blocked card loses those two items even though servers are configured.
  EXPECT_EQ(t.State().MenuCodes, std::string("\x02\x03\x05\x04\x01\x08\x09"));
}

TEST(CardWatch, MenuWithServersOffersAccountOperations) {
  TerminalRig rig;
  GiveServers(rig);
  ScriptedTerminal& t = *rig.terminal;
  // Select in the menu opens the item under the cursor, and Select on that screen returns to the
  // menu.
  t.Then({WaitFor(kStateFirstChoice), Select(), WaitFor(kStateMenu), Select(), WaitFor(kStateInfo),
          Select(), WaitFor(kStateMenu), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_EQ(t.State().MenuCodes, std::string("\x06\x07\x02\x03\x05\x04\x01\x08\x09"));
  // This build has no account operations yet: the item says so and the session goes on.
  EXPECT_TRUE(t.Showed("Операция недоступна")) << t.LogText();
}

TEST(CardWatch, ChooseAnotherInstrumentFromTheMenu) {
  TerminalRig rig;
  rig.settings->SetAutoSelectEch(true);
  ScriptedTerminal& t = *rig.terminal;
  std::string title;
  // Item 7 opens the instrument table and row 3 picks an instrument. The menu title is captured
  // right after, before the second visit, which is cancelled.
  t.Then({WaitFor(kStateMenu), SelectItem(7), Select(), WaitFor(kStateChooseInstrument),
          SelectItem(3), Select(), WaitFor(kStateMenu),
          Do([&title](ScriptedTerminal& s) { title = s.Screens().back().text; }),
          // Back from the instrument table keeps the instrument.
          SelectItem(7), Select(), WaitFor(kStateChooseInstrument), Cancel(), WaitFor(kStateMenu),
          Do([](ScriptedTerminal& s) { s.EndProgram(); })});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  // Only the title's first line is compared.
  EXPECT_EQ(title.substr(0, title.find('\n')), "Выбор операции с чеком (084002)");
  EXPECT_EQ(FieldValue(t.State().CurrentInstrument.InstrumentId), 0x01000003u);
  EXPECT_EQ(t.PanelText(), "Инструмент:  чек; Остаток:  100,00; Валюта:  084002");
}

TEST(CardWatch, ReaderLostDuringTheSession) {
  TerminalRig rig;
  ScriptedTerminal& t = *rig.terminal;
  // Unplugging in the menu removes the card too, and re-attaching with the card still in starts a
  // new read.
  t.Then({WaitFor(kStateFirstChoice), Select(), WaitFor(kStateMenu), Unplug(rig),
          WaitFor(kStateNoReader), Do([&rig](ScriptedTerminal&) { rig.reader->SetAttached(true); }),
          WaitFor(kStateFirstChoice), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  // Without a card the session falls back to state 2, whose tick finds no reader; the reader
  // back with the card in it reads the card again.
  EXPECT_EQ(t.StateTrail(), (States{2, 0, 8, 10, 2, 1, 2, 0, 8}));
}

TEST(CardWatch, ExitInStateThreeEndsWithTheCardStillIn) {
  TerminalRig rig;
  rig.settings->SetRemindExtractCard(true);
  ScriptedTerminal& t = *rig.terminal;
  // Exit in the first choice ends the session; the card stays in.
  t.Then({WaitFor(kStateFirstChoice), Cancel(), WaitFor(kStateRemoveCard), Idle(5), Cancel()});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_TRUE(t.Ending());
  EXPECT_TRUE(rig.reader->CardPresent());
  EXPECT_EQ(t.StateTrail(), (States{2, 0, 8, 3}));
}

TEST(CardWatch, LeavingFromTheMenu) {
  for (bool remind : {true, false}) {
    SCOPED_TRACE(remind);
    TerminalRig rig;
    rig.settings->SetRemindExtractCard(remind);
    ScriptedTerminal& t = *rig.terminal;
    if (remind) {
      // With the reminder on, the exit waits in the remove-card state until the card is pulled.
      // Without it the program ends from the menu with the card left in.
      t.Then({WaitFor(kStateFirstChoice), Select(), WaitFor(kStateMenu), Cancel(),
              WaitFor(kStateRemoveCard), Idle(3), RemoveCard(rig), Idle(100)});
    } else {
      t.Then({WaitFor(kStateFirstChoice), Select(), WaitFor(kStateMenu), Cancel(), Idle(100)});
    }
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    EXPECT_TRUE(t.Ending());
    EXPECT_TRUE(t.State().ExitRequested);
    EXPECT_EQ(t.StateTrail(), remind ? (States{2, 0, 8, 10, 3}) : (States{2, 0, 8, 10}));
    EXPECT_EQ(rig.reader->CardPresent(), !remind);
  }
}

TEST(CardWatch, CardIsReadOnlyAfterTheSettingsDialogCloses) {
  TerminalRig rig;
  ScriptedTerminal& t = *rig.terminal;
  // While the settings dialog is open, the card is not read. After 20 idle messages the screen is
  // still the insert-card state, and closing the dialog starts the read.
  t.SettingsOpened();
  t.Then({Idle(20), Do([](ScriptedTerminal& s) {
            EXPECT_EQ(s.State().ScreenState, kStateInsertCard);
            s.SettingsClosed(false, false);
          }),
          WaitFor(kStateFirstChoice), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
  rig.Run();
  EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
  EXPECT_EQ(t.StateTrail(), (States{2, 0, 8}));
}

TEST(CardWatch, PendingOrderFile) {
  struct Case {
    const char* name;
    bool fileThere;
    bool runner;
  };
  for (const Case& c : {Case{"order paid", true, true}, Case{"no order runner", true, false},
                        Case{"file never comes", false, true}}) {
    SCOPED_TRACE(c.name);
    TerminalRig rig;
    rig.settings->SetAutoSelectEch(true);
    ScriptedTerminal& t = *rig.terminal;
    const std::string path = rig.dir + "order.rudiv";
    if (c.fileThere) {
      ASSERT_TRUE(WriteFileBytes(path, "0102ab"));
    }
    t.State().PendingOrderFile = path;
    // The flag starts false. Every case must end with it true and the pending file name cleared.
    t.State().ReadyForOrder = false;
    std::vector<std::string> orders;
    if (c.runner) {
      rig.watch->Operations().runOrder = [&](const std::string& text) {
        // The runner still sees ReadyForOrder false, so it runs before the flag is set back.
        EXPECT_FALSE(t.State().ReadyForOrder);
        orders.push_back(text);
      };
    }
    // Idle(2000) gives the file attempts and the error screen time before the first choice is
    // awaited.
    t.Then(
        {Idle(2000), WaitFor(kStateFirstChoice), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
    // The wait for the error screen to time out needs a hundred messages.
    t.SetMessageLimit(5000);
    rig.Run();
    EXPECT_TRUE(t.State().PendingOrderFile.empty());
    EXPECT_TRUE(t.State().ReadyForOrder);
    EXPECT_EQ(orders, c.fileThere && c.runner ? std::vector<std::string>{"0102ab"}
                                              : std::vector<std::string>{});
    if (!c.fileThere) {
      EXPECT_TRUE(t.Showed("Неверные входные данные\nОшибка чтения из файла")) << t.LogText();
      // 21 waits of 100 ms between the 22 attempts, then the error's second.
      EXPECT_EQ(t.PausedMs(), 2100 + 1000);
    }
    if (c.fileThere && !c.runner) {
      EXPECT_TRUE(t.Showed("Операция недоступна"));
    }
  }
}

TEST(CardWatch, UnfinishedOperationFoundOnTheCard) {
  struct Case {
    RecoveryOutcome outcome;
    States trail;
  };
  for (const Case& c : {Case{RecoveryOutcome::NoRecord, States{2, 0, 10}},
                        Case{RecoveryOutcome::Declined, States{2, 0, 8}},
                        // A record that could not be read: no automatic choice, as declined.
                        Case{RecoveryOutcome::Unreadable, States{2, 0, 8}},
                        Case{RecoveryOutcome::Recovered, States{2, 0, 8}},
                        Case{RecoveryOutcome::Failed, States{2, 0, 3}}}) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    TerminalRig rig;
    rig.settings->SetAutoSelectEch(true);
    // The stub hands back each case's outcome in place of a real recovery.
    rig.watch->Operations().recoverUnfinished = [&c] { return c.outcome; };
    ScriptedTerminal& t = *rig.terminal;
    // The script ends on the trail's last state, so each case waits for the state it expects to
    // finish in.
    t.Then({WaitFor(c.trail.back()), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
    rig.Run();
    EXPECT_FALSE(t.ScriptUsedUp()) << t.LogText();
    EXPECT_EQ(t.StateTrail(), c.trail);
  }
}

TEST(CardWatch, StartsWithoutAReader) {
  TerminalRig rig;
  rig.reader->SetAttached(false);
  ScriptedTerminal& t = *rig.terminal;
  t.Then({Idle(5), Do([&rig](ScriptedTerminal&) { rig.reader->SetAttached(true); }),
          WaitFor(kStateFirstChoice), Do([](ScriptedTerminal& s) { s.EndProgram(); })});
  rig.Run();
  // With no reader the first show enters state 1 instead of 2, and attaching the reader leads to
  // the normal read.
  EXPECT_EQ(t.StateTrail(), (States{1, 2, 0, 8}));
  // ReaderAt names a reader only at index 1 while attached, so the program found it there and
  // stored the name through SetReader.
  EXPECT_EQ(rig.reader->ReaderName(), InProcessReader::kName);
}

}  // namespace
}  // namespace rudiv::testing
