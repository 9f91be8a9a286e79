// The ledger: what it keeps survives closing and reopening, and money entries hold once.
#include "testserver/Ledger.h"

#include <gtest/gtest.h>

#include "LinkHelpers.h"

namespace rudiv::testserver::testing {
namespace {

const std::string kLink("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
const std::string kSerial("\x00\x00\x00\x10\x00\x02", 6);

// The expectation reports Open's error text but does not stop the test; the caller receives
// whatever Open returned.
std::unique_ptr<Ledger> OpenLedger(const std::string& path) {
  std::string error;
  auto ledger = Ledger::Open(path, error);
  EXPECT_TRUE(ledger) << error;
  return ledger;
}

TEST(LedgerTest, EverythingSurvivesAReopen) {
  TempFolder folder;
  const std::string path = folder.File("books.db");
  OperationRow written;
  {
    // This ledger lives only inside the braces, so it is closed before the reopen below reads the
    // same file.
    auto ledger = OpenLedger(path);
    written.link = kLink;
    written.kind = OperationKind::Loading;
    written.description = "\xCA\xED\xE8\xE3\xE0";  // cp1251 bytes stay bytes
    written.serial = kSerial;
    written.termsDate = std::string("\x29\x12\x31", 3);
    written.atc = 17;
    written.amount = 5000;
    ASSERT_TRUE(ledger->CreateOperation(written));
    // The state changes after creation, so the row read back must show the update rather than the
    // created row.
    written.state = "banked";
    ASSERT_TRUE(ledger->UpdateOperation(written));
    // The account opens at 20000 on this first touch and 5000 is taken, leaving the 15000 checked
    // after the reopen.
    ASSERT_TRUE(ledger->TakeFromAccount(kLink, kSerial, kLoad, 5000, 20000));
    ledger->AddNotice({0, kLink, 8, 0x6A82, true, 0});
    ledger->AddExchange({0, kLink, "load", "answered", 0});
  }
  auto ledger = OpenLedger(path);
  OperationRow read;
  ASSERT_TRUE(ledger->FindOperation(kLink, read));
  read.updatedAt = written.updatedAt;  // the update stamped its own time
  EXPECT_TRUE(read == written);
  // 99 would only apply to a new account; the stored one keeps 20000 − 5000 = 15000.
  EXPECT_EQ(ledger->Account(kSerial, 99).balance, 15000);
  ASSERT_EQ(ledger->Entries().size(), 1u);
  EXPECT_EQ(ledger->Entries()[0].state, "done");
  ASSERT_EQ(ledger->Notices().size(), 1u);
  EXPECT_EQ(ledger->Notices()[0].cardStatus, 0x6A82);
  EXPECT_TRUE(ledger->Notices()[0].enciphered);
  ASSERT_EQ(ledger->Exchanges().size(), 1u);
  EXPECT_EQ(ledger->Exchanges()[0].outcome, "answered");

  // Identifiers of operations are never given out twice, also after a restart.
  OperationRow next;
  next.link = std::string(8, '\x09');
  ASSERT_TRUE(ledger->CreateOperation(next));
  EXPECT_GT(next.id, written.id);
}

TEST(LedgerTest, MoneyEntriesHoldOnce) {
  auto ledger = OpenLedger(":memory:");
  // An account is opened with the opening balance the first time it is touched.
  EXPECT_FALSE(ledger->TakeFromAccount(kLink, kSerial, kAccountPayment, 1001, 1000));
  // The refused take of 1001 against 1000 still opened the account at 1000, yet wrote no entry.
  EXPECT_EQ(ledger->Account(kSerial, 1000).balance, 1000);
  EXPECT_TRUE(ledger->Entries().empty());

  // The whole 1000 is taken, leaving 0; the same link and kind are then refused even for 0, which
  // a balance of 0 would cover.
  EXPECT_TRUE(ledger->TakeFromAccount(kLink, kSerial, kAccountPayment, 1000, 1000));
  EXPECT_FALSE(ledger->TakeFromAccount(kLink, kSerial, kAccountPayment, 0, 1000));
  EXPECT_EQ(ledger->Account(kSerial, 1000).balance, 0);

  // A reversal restores the 1000 and works once; the second finds nothing left to reverse.
  EXPECT_TRUE(ledger->ReverseEntry(kLink, kAccountPayment));
  EXPECT_FALSE(ledger->ReverseEntry(kLink, kAccountPayment));
  EXPECT_EQ(ledger->Account(kSerial, 1000).balance, 1000);

  EXPECT_TRUE(ledger->RecordPursePayment(kLink, kSerial, 300));
  EXPECT_FALSE(ledger->RecordPursePayment(kLink, kSerial, 300));
  // Money paid from the purse never touches the account.
  EXPECT_TRUE(ledger->ReverseEntry(kLink, kPursePayment));
  EXPECT_EQ(ledger->Account(kSerial, 1000).balance, 1000);
  // No load entry exists on this link, so there is nothing to reverse.
  EXPECT_FALSE(ledger->ReverseEntry(kLink, kLoad));
}

TEST(LedgerTest, LinkIsTakenOnce) {
  auto ledger = OpenLedger(":memory:");
  OperationRow op;
  op.link = kLink;
  ASSERT_TRUE(ledger->CreateOperation(op));
  EXPECT_FALSE(ledger->CreateOperation(op));
}

TEST(LedgerTest, UnusableFileIsReported) {
  TempFolder folder;
  std::string error;
  // A path under folders that do not exist cannot be opened, and the error text must name the
  // file.
  EXPECT_FALSE(Ledger::Open(folder.File("no/such/folder/books.db"), error));
  EXPECT_NE(error.find("books.db"), std::string::npos);
}

}  // namespace
}  // namespace rudiv::testserver::testing
