/*
 * Checks the checksum, cipher and framing functions against fixed values. Crc16 gives a 16-bit
 * checksum. TripleDesCbc enciphers or deciphers a buffer in place in 8-byte blocks and returns
 * false on a bad length or key. SealFrame appends the checksum low byte first, a 0x80 marker and
 * zeros up to a block boundary, then enciphers the whole. OpenFrame undoes all of it. The framing
 * tests decipher sealed frames with TripleDesCbc alone to see the layout, and they build bad
 * frames by hand to check each refusal of OpenFrame.
 */
#include "crypto/Cryptos.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/Numbers.h"

namespace rudiv {
namespace {

// Sixteen characters used as the key bytes themselves, not parsed as hex.
const std::string kKey = "0123456789ABCDEF";
const std::string kOtherKey = "FEDCBA9876543210";

std::string FromHex(std::string_view text) {
  // The result of ParseHex is ignored, so the hex strings in these tests must be well formed.
  std::string bytes;
  ParseHex(text, bytes);
  return bytes;
}

TEST(Crc16, CheckValues) {
  struct Case {
    std::string data;
    std::uint16_t crc;
  };
  // The "abc" value reappears in the SealFrame layout test as E9 58, low byte first.
  const Case cases[] = {
      {"", 0x0000},
      {"123456789", 0x2189},  // the catalogue check value of CRC-16/KERMIT
      {"abc", 0x58E9},
      {"A", 0x538D},
      {std::string(12, '\0'), 0x0000},
      {"\xFF\xFF\xFF\xFF", 0xF399},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc16(c.data), c.crc) << "data '" << c.data << "'";
}

// Published values: FIPS 81 (DES, here as triple DES with K1 = K2, which reduces to DES; the CBC
// example's vector folded into the first block so that the chaining starts from zero) and the
// check value of the two-key test key 0123456789ABCDEF FEDCBA9876543210.
TEST(TripleDesCbc, KnownAnswers) {
  struct Case {
    const char* name;
    std::string keyHex;
    std::string plain;
    std::string cipherHex;
  };
  const std::string fips81Cbc = [] {
    std::string plain = "Now is the time for all ";
    const std::string iv = FromHex("1234567890abcdef");
    for (int i = 0; i < 8; ++i) plain[i] = static_cast<char>(plain[i] ^ iv[i]);
    return plain;
  }();
  // Each cipher text has as many bytes as its plain text (8, 16 or 24), because TripleDesCbc adds
  // no padding.
  const Case cases[] = {
      {"FIPS 81 ECB", "0123456789ABCDEF0123456789ABCDEF", "Now is t", "3FA40E8A984D4815"},
      {"FIPS 81 CBC", "0123456789ABCDEF0123456789ABCDEF", fips81Cbc,
       "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6"},
      {"two-key check value", "0123456789ABCDEFFEDCBA9876543210", std::string(8, '\0'),
       "08D7B4FB629D0885"},
      {"two-key two blocks", "0123456789ABCDEFFEDCBA9876543210",
       std::string(8, '\0') + FromHex("1122334455667788"), "08D7B4FB629D08857F8C959A26690A58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = FromHex(c.keyHex);
    const std::string cipher = FromHex(c.cipherHex);

    std::string data = c.plain;
    // Enciphered and then deciphered in the same buffer, so each case checks both directions.
    ASSERT_TRUE(TripleDesCbc(data, key, CipherDirection::Encipher));
    EXPECT_EQ(data, cipher);
    ASSERT_TRUE(TripleDesCbc(data, key, CipherDirection::Decipher));
    EXPECT_EQ(data, c.plain);
  }
}

TEST(TripleDesCbc, RefusesBadLengthsAndLeavesDataAlone) {
  // Twelve bytes is not a multiple of the 8-byte block.
  std::string data = "twelve bytes";
  EXPECT_FALSE(TripleDesCbc(data, kKey, CipherDirection::Encipher));
  EXPECT_EQ(data, "twelve bytes");

  std::string block = "8 bytes!";
  // A 9-byte key is refused too; in both cases the buffer is left as it was.
  EXPECT_FALSE(TripleDesCbc(block, "short key", CipherDirection::Encipher));
  EXPECT_EQ(block, "8 bytes!");
}

// Deciphers without stripping anything, so the test sees the checksum, marker and zeros that
// OpenFrame would remove. If deciphering fails, the current test fails but the frame is still
// returned.
std::string Deciphered(std::string frame) {
  EXPECT_TRUE(TripleDesCbc(frame, kKey, CipherDirection::Decipher));
  return frame;
}

TEST(SealFrame, Layout) {
  struct Case {
    std::string data;
    std::string plainFrame;  // data, CRC low byte first, 0x80, zeros
  };
  // Worked example: "abc" is 3 bytes, and the 2 CRC bytes and the marker bring it to 6, so two
  // zeros fill the 8-byte block. "123456" reaches 9 and needs 7 zeros to reach 16.
  const Case cases[] = {
      {"", std::string("\x00\x00\x80\x00\x00\x00\x00\x00", 8)},
      {"abc", std::string("abc\xE9\x58\x80\x00\x00", 8)},
      {"12345", "12345\x37\x74\x80"},  // exactly one block, no zeros
      {"123456", "123456\xFD\x11\x80" + std::string(7, '\0')},
  };
  for (const Case& c : cases) {
    std::string frame = c.data;
    SealFrame(frame, kKey);
    EXPECT_EQ(Deciphered(frame), c.plainFrame) << "data '" << c.data << "'";
  }
}

TEST(SealFrame, NeverLeavesDataInTheClearWithABadKey) {
  for (std::string_view key : {std::string_view("short"), std::string_view()}) {
    std::string frame = "secret PIN data";
    SealFrame(frame, key);
    // With a short or empty key the frame comes back empty rather than still holding the plain
    // data.
    EXPECT_TRUE(frame.empty()) << "key of " << key.size() << " bytes";
  }
}

TEST(OpenFrame, RoundTripsEveryLengthAndTrailingZeros) {
  for (std::size_t n = 1; n <= 24; ++n) {
    for (const char fill : {'x', '\0'}) {
      // Data that itself ends in zero bytes must survive: the marker stops the zero removal.
      std::string data(n, fill);
      // The first byte stays nonzero, so with the zero fill the data ends in zeros at every length
      // from 2 up.
      data[0] = 'a';
      std::string frame = data;
      SealFrame(frame, kKey);
      // Every sealed frame is a whole number of blocks.
      EXPECT_EQ(frame.size() % 8, 0u);
      ASSERT_TRUE(OpenFrame(frame, kKey)) << "length " << n << " fill " << int(fill);
      EXPECT_EQ(frame, data);
    }
  }
}

TEST(OpenFrame, Refusals) {
  // Sealed empty data is refused on opening, as a case below checks.
  std::string sealedEmpty;
  SealFrame(sealedEmpty, kKey);

  std::string otherKey = "some data";
  SealFrame(otherKey, kOtherKey);

  std::string damaged = "some data that spans blocks";
  SealFrame(damaged, kKey);
  // The index counts 9 from the end: the last byte of the block before the last.
  damaged[damaged.size() - 9] ^= 0x01;  // the second-to-last block: garbles the last

  // Marker followed by eight zero bytes: only seven may be dropped.
  std::string tooManyZeros = "abc";
  const std::uint16_t crc = Crc16(tooManyZeros);
  tooManyZeros += static_cast<char>(crc & 0xFF);
  tooManyZeros += static_cast<char>(crc >> 8);
  tooManyZeros += '\x80';
  tooManyZeros.append(10, '\0');
  // 3 data bytes, 2 CRC bytes, the marker and 10 zeros make 16, so this enciphers as two whole
  // blocks.
  ASSERT_TRUE(TripleDesCbc(tooManyZeros, kKey, CipherDirection::Encipher));

  // Right marker and length, wrong CRC.
  std::string badCrc = std::string("abc\x00\x00\x80\x00\x00", 8);
  // The CRC field is zero, while Crc16("abc") is 0x58E9.
  ASSERT_TRUE(TripleDesCbc(badCrc, kKey, CipherDirection::Encipher));

  struct Case {
    const char* name;
    std::string frame;
  };
  const Case cases[] = {
      {"empty string", ""}, {"sealed empty data", sealedEmpty},      {"another key", otherKey},
      {"damaged", damaged}, {"more than seven zeros", tooManyZeros}, {"CRC mismatch", badCrc},
  };
  for (const Case& c : cases) {
    std::string frame = c.frame;
    EXPECT_FALSE(OpenFrame(frame, kKey)) << c.name;
  }
}

TEST(OpenFrame, TwelveBytesRefusedBeforeDeciphering) {
  // A 12-byte frame is refused before any deciphering, so it comes back untouched.
  std::string frame = "twelve bytes";
  EXPECT_FALSE(OpenFrame(frame, kKey));
  EXPECT_EQ(frame, "twelve bytes");
}

}  // namespace
}  // namespace rudiv
