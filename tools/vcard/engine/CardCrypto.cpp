#include "vcard/engine/CardCrypto.h"

#include "crypto/Cryptos.h"

namespace rudiv::vcard {

namespace {

std::string DeriveKey(std::string_view masterKey, std::string_view serial, std::string_view tag) {
  std::string left(serial);
  left.append(tag);
  std::string right = left;
  for (char& c : right) c = static_cast<char>(~static_cast<unsigned char>(c));
  return EncipherBlock(masterKey, left) + EncipherBlock(masterKey, right);
}

std::string XorBlock(std::string_view a, std::string_view b) {
  std::string out(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<char>(a[i] ^ b[i]);
  return out;
}

}  // namespace

CardKeys DeriveCardKeys(std::string_view masterKey, std::string_view serial) {
  if (masterKey.size() != kCardKeySize || serial.size() != 6) return {};
  return {DeriveKey(masterKey, serial, "AU"), DeriveKey(masterKey, serial, "MC")};
}

std::string EncipherBlock(std::string_view key16, std::string_view block8) {
  if (key16.size() != kCardKeySize || block8.size() != 8) return {};
  std::string block(block8);
  if (!TripleDesCbc(block, key16, CipherDirection::Encipher)) return {};
  return block;
}

std::string LinkKey(std::string_view authKey, std::string_view cardAuthData,
                    std::string_view serverData) {
  if (cardAuthData.size() < 26 || serverData.size() < 26) return {};
  std::string r1 =
      EncipherBlock(authKey, XorBlock(cardAuthData.substr(18, 8), serverData.substr(18, 8)));
  if (r1.empty()) return {};
  std::string r2 = EncipherBlock(authKey, XorBlock(r1, cardAuthData.substr(0, 8)));
  if (r2.empty()) return {};
  return r1 + r2;
}

std::string CardMac(std::string_view macKey, MacDomain domain, std::string_view serial,
                    std::uint16_t atc, std::string_view payload) {
  std::string data(1, static_cast<char>(domain));
  data.append(serial);
  data.push_back(static_cast<char>(atc >> 8));
  data.push_back(static_cast<char>(atc & 0xFF));
  data.append(payload);
  data.push_back(static_cast<char>(0x80));
  data.append((8 - data.size() % 8) % 8, '\0');
  if (!TripleDesCbc(data, macKey, CipherDirection::Encipher)) return {};
  return data.substr(data.size() - 8, kCardMacSize);
}

bool CheckTrailingMac(std::string_view macKey, MacDomain domain, std::string_view serial,
                      std::uint16_t atc, std::string_view message) {
  if (message.size() < kCardMacSize) return false;
  const std::size_t body = message.size() - kCardMacSize;
  const std::string expected = CardMac(macKey, domain, serial, atc, message.substr(0, body));
  return !expected.empty() && expected == message.substr(body);
}

}  // namespace rudiv::vcard
