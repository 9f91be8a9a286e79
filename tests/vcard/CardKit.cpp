/*
 * Builds a simulated card for the engine tests. TestCard writes a demo card file into its own
 * temporary folder and opens it with RudivCard::Open. It then derives MAC keys from the opened
 * card's master key and serial, so that Sign and CardSigned can play the server's side. Commands
 * go in as raw bytes, and answers come back split into data and a two-byte status word. Edit saves
 * a changed state and reopens, so the engine works from the edited file. The free functions
 * assemble command data: PIN blocks, purchase, account and load blocks, and the APDU framing with
 * its length byte.
 */
#include "CardKit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "TempFolder.h"
#include "common/Numbers.h"

namespace rudiv::vcard::test {

TestCard::TestCard(CardProfileKind kind) {
  folder_ = rudiv::testing::MakeTempFolder("vcard").string();
  path_ = folder_ + "/card.ini";
  CardProfile profile;
  profile.kind = kind;
  // Today is fixed to the day kToday names, so dates in commands built by the helpers agree with
  // the card's own date.
  profile.today = LocalDateTime{2026, 12, 13, 10, 15, 0, 0};
  EXPECT_TRUE(WriteDemoCard(path_, profile));
  Reopen();
}

TestCard::~TestCard() {
  std::error_code ignored;
  // Removes the whole folder, including the card file and extra files such as bad.ini. The
  // error_code overload keeps a failed removal from throwing inside the destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void TestCard::Reopen() {
  std::string error;
  card_ = RudivCard::Open(path_, error);
  EXPECT_NE(card_, nullptr) << error;
  // Keys are derived again on every reopen, so they follow the serial and master key as read from
  // the file, including after Edit.
  if (card_ != nullptr) keys_ = DeriveCardKeys(card_->State().masterKey, card_->State().serial);
}

void TestCard::Edit(const std::function<void(CardState&)>& change) {
  CardState state;
  std::string error;
  ASSERT_TRUE(LoadCardState(path_, state, error)) << error;
  change(state);
  ASSERT_TRUE(SaveCardState(path_, state));
  Reopen();
}

Answer TestCard::SendBytes(const std::string& apdu) {
  std::string raw = card_->Process(apdu);
  // An empty reply means the engine gave no answer. It is returned with none set and a status word
  // of 0.
  if (raw.empty()) return {{}, 0, true};
  EXPECT_GE(raw.size(), 2u);
  Answer a;
  // The last two bytes of the reply are the status word, and everything before them is data.
  a.data = raw.substr(0, raw.size() - 2);
  a.sw = Be16(raw, raw.size() - 1);
  return a;
}

void TestCard::SelectInstrument(int n) {
  if (State().Older()) {
    // Older cards are selected by path DF0n with n written as one digit, so instrument 2 gives the
    // command 00A4080002DF0200.
    ASSERT_EQ(Send("00A4080002DF0" + std::to_string(n) + "00").sw, 0x9000);
    return;
  }
  Answer dir = Send("E034000000");
  ASSERT_EQ(dir.sw, 0x9000);
  // Newer cards list instruments as 5-byte entries starting at offset 24 of the directory data.
  // Instrument 2's entry is bytes 29 to 33, and it is sent back as the data of E0340100 to select
  // it.
  const std::string entry = dir.data.substr(24 + 5 * static_cast<std::size_t>(n - 1), 5);
  ASSERT_EQ(SendBytes(Apdu(Hex("E0340100"), entry, true)).sw, 0x9000);
}

void TestCard::VerifyPin(std::uint8_t reference, const std::string& digits) {
  std::string header = Hex("00200000");
  // P2 carries the PIN reference, so reference 0x44 gives the header 00 20 00 44.
  header[3] = static_cast<char>(reference);
  ASSERT_EQ(SendBytes(Apdu(header, PinBlockOf(digits), false)).sw, 0x9000);
}

std::string TestCard::Sign(MacDomain domain, std::uint16_t atc, const std::string& body) const {
  return body + CardMac(keys_.mac, domain, State().serial, atc, body);
}

bool TestCard::CardSigned(MacDomain domain, std::uint16_t atc, const std::string& message) const {
  return CheckTrailingMac(keys_.mac, domain, State().serial, atc, message);
}

std::string PinBlockOf(const std::string& digits) {
  // Digits are padded with F to 16 nibbles, which is 8 bytes: "1234" becomes 1234FFFFFFFFFFFF.
  std::string nibbles = digits + std::string(16 - digits.size(), 'F');
  return Hex(nibbles);
}

std::string PurchaseTerms(std::uint32_t amount, const std::string& currency) {
  std::string s("\x01\x00", 2);
  // The two leading bytes 01 00 are followed by a 4-byte amount, 3-byte currency, 3-byte date and
  // 2-byte time, 14 bytes in all.
  s += DWord(amount) + currency + kToday + kNow;
  return s;
}

std::string AccountBlock(std::uint16_t opClass, std::uint32_t amount) {
  // A 2-byte operation class, 4-byte amount, kUah, date and time make 14 bytes.
  return Word(opClass) + DWord(amount) + kUah + kToday + kNow;
}

std::string LoadBlock(std::uint32_t amount, const std::string& loadId) {
  std::string b(1, '\x01');         // key version
  b += DWord(amount) + kUah;        // 2-8
  b += DWord(0x00000501) + loadId;  // 9-16: bank operation, load id
  b += Hex("B1B2B3B4B5B6B7B8");     // 17-24: bank reference
  b += Word(1) + Word(0);           // 25-28
  b += kToday + kNow;               // 29-33
  b.append(8, '\0');                // 34-41
  return b;
}

std::string Apdu(const std::string& header4, const std::string& data, bool withLe) {
  std::string a = header4;
  // One length byte follows the header. A 14-byte body with Le gives 4 + 1 + 14 + 1 = 20 bytes.
  a.push_back(static_cast<char>(data.size()));
  a += data;
  if (withLe) a.push_back('\0');
  return a;
}

}  // namespace rudiv::vcard::test
