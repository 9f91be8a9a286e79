// Key derivation and signatures shared by the simulated card and server.
#include <gtest/gtest.h>

#include "CardKit.h"

namespace rudiv::vcard::test {
namespace {

const std::string kMaster = Hex("0123456789ABCDEFFEDCBA9876543210");

TEST(CryptoTest, KeysDependOnSerialAndPurpose) {
  const CardKeys a = DeriveCardKeys(kMaster, Hex("000000100001"));
  const CardKeys b = DeriveCardKeys(kMaster, Hex("000000100002"));
  ASSERT_EQ(a.auth.size(), 16u);
  ASSERT_EQ(a.mac.size(), 16u);
  EXPECT_NE(a.auth, a.mac);
  EXPECT_NE(a.auth, b.auth);
  EXPECT_EQ(a.auth, DeriveCardKeys(kMaster, Hex("000000100001")).auth);
  // The left half is the master key applied to serial || "AU".
  EXPECT_EQ(a.auth.substr(0, 8), EncipherBlock(kMaster, Hex("000000100001") + "AU"));
  EXPECT_TRUE(DeriveCardKeys(kMaster.substr(1), Hex("000000100001")).auth.empty());
  EXPECT_TRUE(DeriveCardKeys(kMaster, Hex("0000001000")).mac.empty());
}

TEST(CryptoTest, MacBindsDomainSerialCounterAndEveryByte) {
  const CardKeys k = DeriveCardKeys(kMaster, Hex("000000100001"));
  const std::string serial = Hex("000000100001");
  const std::string body = Hex("0001 000009C4 11223344 00000000");
  const std::string mac = CardMac(k.mac, MacDomain::DebitApproval, serial, 7, body);
  ASSERT_EQ(mac.size(), 4u);
  EXPECT_TRUE(CheckTrailingMac(k.mac, MacDomain::DebitApproval, serial, 7, body + mac));
  EXPECT_NE(mac, CardMac(k.mac, MacDomain::Completion, serial, 7, body));
  EXPECT_NE(mac, CardMac(k.mac, MacDomain::DebitApproval, serial, 8, body));
  EXPECT_NE(mac, CardMac(k.mac, MacDomain::DebitApproval, Hex("000000100002"), 7, body));
  std::string changed = body + mac;
  changed[5] ^= 1;
  EXPECT_FALSE(CheckTrailingMac(k.mac, MacDomain::DebitApproval, serial, 7, changed));
  EXPECT_FALSE(CheckTrailingMac(k.mac, MacDomain::DebitApproval, serial, 7, mac.substr(1)));
}

TEST(CryptoTest, LinkKeyNeedsBothBlocks) {
  const CardKeys k = DeriveCardKeys(kMaster, Hex("000000100001"));
  EXPECT_EQ(LinkKey(k.auth, std::string(26, '\1'), std::string(26, '\2')).size(), 16u);
  EXPECT_TRUE(LinkKey(k.auth, std::string(25, '\1'), std::string(26, '\2')).empty());
}

}  // namespace
}  // namespace rudiv::vcard::test
