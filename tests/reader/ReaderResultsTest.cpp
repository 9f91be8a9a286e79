/*
 * Checks reader code that needs no card. JudgeResponse splits a raw answer into data and status
 * word, ReaderErrorText turns a PC/SC result and status word into text, and NthReaderName walks a
 * PC/SC multi-string list of names. TScReader reports failures as results, or as exceptions when
 * asked, when it is not connected or has no service. Most tests run a table of cases inside one
 * test, with SCOPED_TRACE naming the failing case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "common/Numbers.h"
#include "reader/StdReader.h"

namespace rudiv {
namespace {

using testing::Bytes;

// Casts a 32-bit PC/SC code written out in full to the signed type results use; codes above
// 0x7FFFFFFF become negative.
constexpr std::int32_t Code(std::uint32_t pcscCode) {
  return static_cast<std::int32_t>(pcscCode);
}

TEST(JudgeResponseTest, SizesAndStatusWords) {
  struct Case {
    std::string received;
    std::int32_t result;
    std::uint16_t statusWord;  // 0x1111 when left alone
    std::string response;
  };
  // Fewer than two bytes cannot hold a status word. 253 data bytes plus the status word make 255
  // and pass, while 254 plus 2 make 256 and are rejected. A non-success status word still splits
  // off its data, as AA from AA 69 82, and 9001 counts as success just like 9000.
  const std::vector<Case> cases{
      {"", kInvalidResponseSize, 0x1111, ""},
      {Bytes("90"), kInvalidResponseSize, 0x1111, ""},
      {Bytes("90 00"), 0, 0x9000, ""},
      {Bytes("01 02 90 01"), 0, 0x9001, Bytes("01 02")},
      {Bytes("AA 69 82"), kStatusNotSuccess, 0x6982, Bytes("AA")},
      {Bytes("61 00"), kStatusNotSuccess, 0x6100, ""},
      {std::string(253, 'x') + Bytes("90 00"), 0, 0x9000, std::string(253, 'x')},
      {std::string(254, 'x') + Bytes("90 00"), kInvalidResponseSize, 0x1111, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(HexText(c.received.substr(0, 8)) + " size " + std::to_string(c.received.size()));
    // The stale text shows that the response is cleared even when the size is invalid.
    ShortText response = "stale";
    // The cases write this untouched value as 0x1111.
    std::uint16_t statusWord = kNoAnswerStatusWord;
    EXPECT_EQ(JudgeResponse(c.received, response, statusWord), c.result);
    EXPECT_EQ(statusWord, c.statusWord);
    EXPECT_EQ(response, c.response);
  }
}

TEST(ReaderErrorTextTest, FixedTextsAndStatusWords) {
  struct Case {
    std::int32_t result;
    std::uint16_t statusWord;
    const char* text;
  };
  // Result 0 gives Ok whatever the status word. For kStatusNotSuccess, the status word picks the
  // text. 63Cx appends the character '0' plus x, so 63CA gives ':', the character after '9'. Other
  // status words, including 63D2, give Card Error with four hex digits. Results without a text of
  // their own give Error with eight hex digits.
  const std::vector<Case> cases{
      {0, 0x6982, "Ok"},
      {kInvalidResponseSize, 0x1111, "Invalid response size"},
      {Code(0x80100009), 0x1111, "The specified reader name is not recognized"},
      {Code(0x8010000A), 0x1111, "The user-specified timeout value has expired"},
      {Code(0x80100010), 0x1111, "The reader or smart card is not ready to accept commands"},
      {Code(0x8010001E), 0x1111, "The Smart card resource manager has shut down"},
      {Code(0x80100069), 0x6982,
       "The smart card has been removed, so that further communication is not possible"},
      {kStatusNotSuccess, 0x6282, "End of file"},
      {kStatusNotSuccess, 0x6988, "Invalid MAC"},
      {kStatusNotSuccess, 0x6A83, "Record Not Found"},
      {kStatusNotSuccess, 0x6A86, "Incorrect P1,P2"},
      {kStatusNotSuccess, 0x6B00, "Invalid P1,P2"},
      {kStatusNotSuccess, 0x6E00, "Bad CLA"},
      {kStatusNotSuccess, 0x9000, "Success"},
      {kStatusNotSuccess, 0x63C2, "Invalid password. Attempts left - 2"},
      {kStatusNotSuccess, 0x63C0, "Invalid password. Attempts left - 0"},
      {kStatusNotSuccess, 0x63CA, "Invalid password. Attempts left - :"},
      {kStatusNotSuccess, 0x6F00, "Card Error 6F00"},
      {kStatusNotSuccess, 0x6A8F, "Card Error 6A8F"},
      {kStatusNotSuccess, 0x6C08, "Card Error 6C08"},
      {kStatusNotSuccess, 0x63D2, "Card Error 63D2"},
      // Codes the PC/SC library has no text for.
      {0x12345678, 0x1111, "Error 12345678"},
      {Code(0x801000FE), 0x1111, "Error 801000FE"},
  };
  for (const auto& c : cases) {
    // The result is shown as unsigned, so negative codes print as eight hex digits.
    SCOPED_TRACE(DWordToHex(static_cast<std::uint32_t>(c.result)) + "/" + WordToHex(c.statusWord));
    EXPECT_EQ(ReaderErrorText(c.result, c.statusWord), c.text);
  }
}

TEST(ReaderErrorTextTest, OtherPcscCodesUseTheLibraryText) {
  // For these codes the text comes from the PC/SC library. It must not be the Error fallback, must
  // not end with a line end, and must fit in 254 characters.
  for (std::uint32_t code : {0x80100003u, 0x8010000Cu, 0x8010001Du, 0x80100016u}) {
    SCOPED_TRACE(DWordToHex(code));
    ShortText text = ReaderErrorText(Code(code), kNoAnswerStatusWord);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.rfind("Error ", 0), 0u) << text;
    EXPECT_NE(text.back(), '\n');
    EXPECT_LE(text.size(), 254u);
  }
}

TEST(NthReaderNameTest, WalksTheMultiString) {
  // Names are separated by NUL and the list ends with a double NUL; the literal gives its length
  // because of the embedded zeros.
  const std::string three("A\0Bb\0C\0\0", 8);
  auto all = [](const std::string&) { return true; };
  auto notB = [](const std::string& name) { return name != "Bb"; };
  struct Case {
    std::string names;
    int index;
    bool skipB;
    std::string expected;
  };
  // Indexes count from 1 and only over names the filter accepts, so with Bb skipped, index 2 is C.
  // Index 0, negative indexes and indexes past the end give an empty name.
  const std::vector<Case> cases{
      {three, 1, false, "A"},
      {three, 2, false, "Bb"},
      {three, 3, false, "C"},
      {three, 4, false, ""},
      {three, -1, false, ""},
      {three, 0, false, ""},
      {three, 2, true, "C"},
      {three, 3, true, ""},
      {std::string("A\0B", 3), 2, false, "B"},    // last name not terminated
      {std::string("\0A\0\0", 4), 1, false, ""},  // an empty name ends the list
      {"", 1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + (c.skipB ? " skipping Bb" : ""));
    EXPECT_EQ(NthReaderName(c.names, c.index, c.skipB ? notB : all), c.expected);
  }
}

TEST(NthReaderNameTest, CutsLongNames) {
  // A 300-character name comes back cut to 255 characters.
  std::string names = std::string(300, 'r') + std::string(2, '\0');
  EXPECT_EQ(NthReaderName(names, 1, [](const std::string&) { return true; }),
            std::string(255, 'r'));
}

// These need no card and no reader: they fail before PC/SC has anything to do.
TEST(TScReaderWithoutCardTest, FailuresAreResults) {
  TScReader reader;
  // Defaults are exclusive connections, with failures reported as results rather than exceptions.
  EXPECT_TRUE(reader.Exclusive());
  EXPECT_FALSE(reader.RaiseErrors());
  EXPECT_EQ(reader.ReaderAt(0, true), "<None>");
  EXPECT_EQ(reader.ReaderAt(0, false), "<None>");

  ShortText response = "stale";
  EXPECT_FALSE(reader.Transmit(Bytes("00 A4 04 00 02 3F 00"), response));
  EXPECT_EQ(reader.LastStatusWord(), kNoAnswerStatusWord);
  EXPECT_EQ(reader.LastResult(), Code(0x80100003));  // invalid handle: not connected
  EXPECT_TRUE(response.empty());

  // No reader chosen: false at once, the last result stays.
  EXPECT_FALSE(reader.CardPresent());
  std::string atr = "stale";
  // Connect returns before calling PC/SC, since the last result is still the one from the failed
  // Transmit.
  EXPECT_FALSE(reader.Connect(atr));
  EXPECT_TRUE(atr.empty());
  EXPECT_EQ(reader.LastResult(), Code(0x80100003));
  // Disconnecting while not connected still returns true.
  EXPECT_TRUE(reader.Disconnect());
}

TEST(TScReaderWithoutCardTest, RaisesOnlyWhenAsked) {
  TScReader reader;
  ShortText response;
  // With raising on, the failed Transmit throws ECardError, whose text equals LastErrorText.
  reader.SetRaiseErrors(true);
  try {
    reader.Transmit(Bytes("00 B0 00 00 00"), response);
    // Reached only if Transmit returned instead of throwing.
    ADD_FAILURE() << "no ECardError";
  } catch (const ECardError& error) {
    EXPECT_EQ(error.what(), reader.LastErrorText());
    EXPECT_EQ(reader.LastStatusWord(), kNoAnswerStatusWord);
  }
  reader.SetRaiseErrors(false);
  EXPECT_NO_THROW(EXPECT_FALSE(reader.Transmit(Bytes("00 B0 00 00 00"), response)));
}

TEST(TScReaderWithoutCardTest, AsTransmitFunctionDeliversTheStatusWord) {
  TScReader reader;
  // The wrapped reader writes its last status word into the caller's variable, replacing the 0 set
  // below.
  TransmitFunction transmit = reader.AsTransmitFunction();
  ShortText response;
  std::uint16_t statusWord = 0;
  EXPECT_FALSE(transmit(Bytes("00 B0 00 00 00"), response, statusWord));
  EXPECT_EQ(statusWord, kNoAnswerStatusWord);
}

// Without a resource manager the context is 0 and every call gives a result and a code. The
// library keeps its socket name for the life of the process, so this runs in a fresh one.
TEST(TScReaderDeathTest, FailedContextGivesResults) {
  // The threadsafe style runs the child as a fresh run of the test binary, so the setenv inside
  // the statement takes effect before any PC/SC call in that process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The checks are folded into one flag and reported through the exit code, the only thing the
  // parent sees; the empty pattern accepts any stderr output.
  EXPECT_EXIT(
      {
        setenv("PCSCLITE_CSOCK_NAME", "/nonexistent/rudiv-test/pcscd.comm", 1);
        TScReader reader;
        bool right = reader.Context() == 0;
        right = right && reader.ReaderAt(0, true) == "<None>";
        right = right && reader.ReaderAt(1, false).empty();
        right = right && reader.ReaderAt(1, true).empty();
        right = right && reader.AvailableReaders(32).empty();
        reader.SetReader("Virtual PCD 00 00");
        right = right && !reader.CardPresent() && reader.LastResult() != 0;
        std::string atr;
        right = right && !reader.Connect(atr) && reader.LastResult() != 0 && atr.empty();
        right = right && !reader.LastErrorText().empty();
        ShortText response;
        right = right && !reader.Transmit(Bytes("00 B0 00 00 00"), response) &&
                reader.LastStatusWord() == kNoAnswerStatusWord;
        std::exit(right ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace rudiv
