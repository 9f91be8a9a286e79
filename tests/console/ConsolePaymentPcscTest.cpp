// One order paid from the card with every program in its own process: the card in rudiv-vcard
// behind pcscd and the vpcd reader, rudiv-console with the order file and a key script, and
// rudiv-testserver over loopback HTTP. Both books must show the same debit afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "FlowKit.h"
#include "TempFolder.h"
#include "TestServerChild.h"
#include "VirtualCardProcess.h"
#include "card/Client.h"
#include "common/Cp1251.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "operations/RecoveryRecord.h"
#include "reader/StdReader.h"
#include "receipts/ReceiptFiles.h"
#include "settings/DataFolders.h"
#include "settings/SettingsStore.h"
#include "vcard/engine/CardState.h"

namespace rudiv::flowtest {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::kFirstVirtualReader;
using testing::kFirstVirtualReaderPort;
using testing::TempFolder;
using testing::TestServerChild;
using testing::WaitUntil;

constexpr std::int64_t kAmount = 25000;

bool ReaderEmpty() {
  TScReader reader;
  reader.SetReader(kFirstVirtualReader);
  return !reader.CardPresent();
}

vcard::CardState CardIn(const std::string& file) {
  vcard::CardState state;
  std::string error;
  EXPECT_TRUE(vcard::LoadCardState(file, state, error)) << error;
  return state;
}

// The text between the console's receipt markers, or empty.
std::string ShownReceipt(const std::string& screens) {
  const std::string begin = "== чек ==\n";
  const std::size_t from = screens.find(begin);
  const std::size_t to = screens.find("\n== конец чека ==", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return screens.substr(from + begin.size(), to - from - begin.size());
}

// The lines of an admin listing, each without its first field (the link, a fresh random value).
std::vector<std::string> WithoutLinks(const std::string& listing) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < listing.size()) {
    const std::size_t end = std::min(listing.find('\n', at), listing.size());
    const std::string line = listing.substr(at, end - at);
    const std::size_t space = line.find(' ');
    lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
    at = end + 1;
  }
  return lines;
}

TEST(ConsolePaymentPcsc, PurseDebitReachesCardReceiptAndServerBooks) {
  {
    TScReader reader;
    ASSERT_NE(reader.Context(), 0) << "no PC/SC service: run scripts/start-pcscd";
  }
  ASSERT_TRUE(WaitUntil(ReaderEmpty)) << "a card is still in " << kFirstVirtualReader;
  TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());

  TestServerChild server(RUDIV_TESTSERVER_PATH, folder.Path());
  ASSERT_NE(server.Port(), 0) << "rudiv-testserver did not come up";
  // The PIN is asked for any purse payment, so that its check goes through the reader too.
  ASSERT_TRUE(server.Admin("settings", {{"pin_threshold", "0"}}));
  const std::string order = folder.File("order.rudiv");
  ASSERT_TRUE(server.MakeOrder(std::to_string(kAmount), "31", "Книга", "Магазин \"Тест\"",
                               "Спасибо за покупку", order));

  const std::string cardFile = folder.File("card.ini");
  ASSERT_TRUE(vcard::WriteDemoCard(cardFile, vcard::CardProfile{}));
  const vcard::CardState before = CardIn(cardFile);

  // Each wait holds the next keys until the console shows that screen; a wait that runs out
  // ends the console with status 1. 1234 is the demo card's PIN.
  ASSERT_TRUE(folder.Write("keys.txt", R"(:wait == [17] ==
s
:wait == [18] ==
#1
s
:wait == [20] ==
1234
s
:wait Оплачено с карты
)"));

  ChildProcess card(RUDIV_VCARD_PATH);
  ASSERT_TRUE(card.Start({"--port", kFirstVirtualReaderPort, "--card", cardFile}));
  ASSERT_TRUE(WaitUntil([] { return !ReaderEmpty(); })) << "PC/SC did not see the card";

  // The shell only puts the key script on standard input and the screens in a file.
  ChildProcess console("/bin/sh");
  ASSERT_TRUE(
      console.Start({"-c", R"(exec "$0" --data "$1" --reader "$2" --lang ru "$3" <"$4" >"$5" 2>&1)",
                     RUDIV_CONSOLE_PATH, folder.Path(), kFirstVirtualReader, order,
                     folder.File("keys.txt"), folder.File("screens.txt")}));
  const int status = console.Wait(60s);
  const std::string screens = folder.Read("screens.txt");
  ASSERT_EQ(status, 0) << screens;
  EXPECT_NE(screens.find("Оплачено с карты 250,00 грн"), std::string::npos) << screens;
  EXPECT_EQ(screens.find("Ошибка"), std::string::npos) << screens;

  // The card file is read once the card is out of the reader.
  EXPECT_EQ(card.Stop(), 0);
  EXPECT_TRUE(WaitUntil(ReaderEmpty));
  const vcard::CardState after = CardIn(cardFile);
  EXPECT_EQ(BalanceOf(after, kPurseId), BalanceOf(before, kPurseId) - kAmount);
  EXPECT_EQ(BalanceOf(after, kCheckId), BalanceOf(before, kCheckId));

  // Nothing is left to recover, and the receipt on file is the one the console showed.
  EXPECT_FALSE(FileExistsName(RecoveryRecordPath(
      folder.Path(), CardNumberText(after.numberFormat, after.serial, after.group))));
  TInit settings(DataFoldersIn(folder.Path(), "rudiv-terminal"));
  settings.LoadSettings();
  const std::vector<std::string> receipts = ListReceipts(settings.ReceiptPath());
  ASSERT_EQ(receipts.size(), 1u) << "in " << settings.ReceiptPath();
  std::string receipt;
  ASSERT_TRUE(ReadWholeFile(receipts[0], receipt));
  EXPECT_EQ(Cp1251ToUtf8(receipt), ShownReceipt(screens));
  EXPECT_NE(screens.find("чек сохранен: " + receipts[0] + "\n"), std::string::npos) << screens;
  EXPECT_NE(Cp1251ToUtf8(receipt).find("Заказ N31"), std::string::npos) << Cp1251ToUtf8(receipt);

  // The server booked the same debit once, for this card, and heard of no failure.
  EXPECT_EQ(WithoutLinks(server.Listing("entries")),
            (std::vector<std::string>{"card=" + HexText(after.serial) +
                                      " kind=purse-payment amount=" + std::to_string(kAmount) +
                                      " state=done"}));
  const std::vector<std::string> operations = WithoutLinks(server.Listing("operations"));
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_NE(operations[0].find(" state=completed "), std::string::npos) << operations[0];
  EXPECT_EQ(server.Listing("notices"), "");
}

}  // namespace
}  // namespace rudiv::flowtest
