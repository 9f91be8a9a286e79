// rudiv-console driven by a script through pcscd, the vpcd virtual reader and rudiv-vcard.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TerminalRig.h"
#include "common/Files.h"
#include "reader/StdReader.h"

namespace rudiv::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kReader = "Virtual PCD 00 01";  // vpcd's second slot
constexpr const char* kPort = "35964";

bool WaitForCard(bool present) {
  TScReader reader;
  reader.SetReader(kReader);
  const Clock::time_point deadline = Clock::now() + 10s;
  while (reader.CardPresent() != present) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(ConsolePcsc, CardReadMenuJournalAndRemoval) {
  {
    TScReader reader;
    ASSERT_NE(reader.Context(), 0) << "no PC/SC service: run scripts/start-pcscd";
  }
  ASSERT_TRUE(WaitForCard(false)) << "a card is still in " << kReader;
  TempFolder folder;
  const std::string cardFile = folder.Path() + "card.ini";
  vcard::CardProfile profile;
  ASSERT_TRUE(vcard::WriteDemoCard(cardFile, profile));

  ChildProcess console(RUDIV_CONSOLE_PATH);
  ASSERT_TRUE(console.Start({"--data", folder.Path(), "--reader", kReader, "--lang", "ru"}, true));
  ASSERT_TRUE(console.Expect("Вставьте карту...")) << console.output;

  ChildProcess card(RUDIV_VCARD_PATH);
  ASSERT_TRUE(card.Start({"--port", kPort, "--card", cardFile}));
  ASSERT_TRUE(console.Expect("Чтение карты...")) << console.output;
  ASSERT_TRUE(console.Expect("  > Кошелек | гривна | 1500,00")) << console.output;
  ASSERT_TRUE(console.Write("s\n"));
  ASSERT_TRUE(console.Expect("инструмент: Инструмент:  кошелек; Остаток:  1500,00"))
      << console.output;
  ASSERT_TRUE(
      console.Expect("Выбор операции с кошельком (гривна)\n"
                     "  > Просмотр журнала платежей кошельком\n"))
      << console.output;

  ASSERT_TRUE(console.Write("s\n"));
  ASSERT_TRUE(
      console.Expect("Просмотр журнала платежей кошельком\n"
                     "  > 1. Платеж с карты 100,00 грн / Остаток до операции: 1600,00 грн"))
      << console.output;
  ASSERT_TRUE(console.Write("c\n"));
  ASSERT_TRUE(console.Expect("Выбор операции с кошельком")) << console.output;

  // Taking the card out returns to the insert-card screen without a message.
  card.Stop();
  ASSERT_TRUE(console.Expect("== [2] ==\nВставьте карту...")) << console.output;
  EXPECT_EQ(console.output.find("Ошибка"), std::string::npos) << console.output;

  // Exit in the insert-card state ends the program.
  ASSERT_TRUE(console.Write("c\n"));
  EXPECT_EQ(console.Wait(10s), 0) << console.output;
  EXPECT_NE(console.output.find("завершение работы"), std::string::npos);
}

}  // namespace
}  // namespace rudiv::testing
