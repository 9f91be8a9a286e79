#pragma once
// A simulated card in a temporary folder, commands by hex text, and the server's side of the
// signatures, for the engine tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "TestBytes.h"
#include "vcard/engine/ByteFields.h"
#include "vcard/engine/CardCrypto.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv::vcard::test {

// The day the tests run on, as a card date: 2026-12-13.
inline const std::string kToday("\x30\x12\x13", 3);
inline const std::string kNow("\x10\x15", 2);
inline const std::string kUah("\x09\x80\x02", 3);
inline const std::string kUsd("\x08\x40\x02", 3);

// Bytes of a hex text (blanks allowed).
inline std::string Hex(const std::string& hex) {
  return rudiv::testing::Bytes(hex);
}

struct Answer {
  std::string data;
  std::uint16_t sw = 0;
  bool none = false;  // the card gave no answer
};

class TestCard {
 public:
  explicit TestCard(CardProfileKind kind = CardProfileKind::Newer);
  ~TestCard();
  TestCard(const TestCard&) = delete;
  TestCard& operator=(const TestCard&) = delete;

  Answer Send(const std::string& hex) { return SendBytes(Hex(hex)); }
  Answer SendBytes(const std::string& apdu);
  // The card file read back into a fresh engine, as if the card were inserted again.
  void Reopen();
  // Changes the card file as an issuer would, then reopens the card.
  void Edit(const std::function<void(CardState&)>& change);
  RudivCard& Card() { return *card_; }
  const CardState& State() const { return card_->State(); }
  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_; }

  // Selects instrument n (from 1): the directory entry on newer cards, DF0n on older ones.
  void SelectInstrument(int n);
  void VerifyPin(std::uint8_t reference, const std::string& digits);

  // The server's half: message body followed by its CardMac.
  std::string Sign(MacDomain domain, std::uint16_t atc, const std::string& body) const;
  bool CardSigned(MacDomain domain, std::uint16_t atc, const std::string& message) const;
  const CardKeys& Keys() const { return keys_; }

 private:
  std::string folder_;
  std::string path_;
  std::unique_ptr<RudivCard> card_;
  CardKeys keys_;
};

std::string PinBlockOf(const std::string& digits);
// Bytes 1-14 (P2 00) of a purchase or the 24 bytes of the long form.
std::string PurchaseTerms(std::uint32_t amount, const std::string& currency = kUah);
std::string AccountBlock(std::uint16_t opClass, std::uint32_t amount);
std::string LoadBlock(std::uint32_t amount,
                      const std::string& loadId = std::string("\0\0\x07\0", 4));
std::string Apdu(const std::string& header4, const std::string& data, bool withLe);

}  // namespace rudiv::vcard::test
