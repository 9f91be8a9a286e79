/*
 * Drives ExchangeApdu through a table of cases, using a scripted fake transmit function in place
 * of a card. Each case gives the command, the compat flag and the raw answers the fake hands back,
 * one per transmit. The fake logs every command it receives, so the test compares the whole
 * sequence of sent commands as well as the returned flag, the final status word and the final
 * response data. The cases show compat mode dropping a trailing Le from a case 4 command,
 * resending with SW2 as Le after a 6C answer, fetching data with GET RESPONSE after a 61 answer,
 * and stopping when nothing comes back.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "common/Numbers.h"
#include "reader/CardChannel.h"

namespace rudiv {
namespace {

using testing::Bytes;

// One scripted exchange. The answers are used front to back, one per transmit, and sent must match
// the transmitted commands in order and in number, so an extra or a missing retry fails the case.
// ok, statusWord and response are what ExchangeApdu must leave behind at the end.
struct ExchangeCase {
  const char* name;
  // Passed unchanged as the last argument of ExchangeApdu; in the cases it turns on Le dropping,
  // 6C resends and GET RESPONSE fetching.
  bool compat;
  const char* command;
  std::vector<const char*> answers;  // data and SW per transmit; "" = nothing came back
  std::vector<const char*> sent;     // what the card must have received, in order
  bool ok;
  std::uint16_t statusWord;
  const char* response;
};

// gtest calls this to print a failing parameter, so the report shows the case name rather than the
// struct's raw bytes.
void PrintTo(const ExchangeCase& c, std::ostream* out) {
  *out << c.name;
}

class ExchangeApduTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeApduTest, SendsAndJudges) {
  const ExchangeCase& c = GetParam();
  // The answers are turned from hex text into raw bytes before the call; the deque lets the fake
  // take them from the front.
  std::deque<std::string> answers;
  for (const char* answer : c.answers) answers.push_back(Bytes(answer));
  std::vector<std::string> sent;
  TransmitFunction transmit = [&](const ShortText& command, ShortText& response,
                                  std::uint16_t& statusWord) {
    // The command is logged before anything else, so a command that gets no answer still appears
    // in the sent list.
    sent.push_back(HexText(command));
    // The outputs are reset first. A transmit with no answer therefore leaves an empty response
    // and kNoAnswerStatusWord, which the NothingBack cases expect.
    response.clear();
    statusWord = kNoAnswerStatusWord;
    // An empty entry means no answer. It is still popped so that a later transmit gets the next
    // entry. Running out of entries is handled the same way, so an unplanned extra transmit fails
    // the case without crashing.
    if (answers.empty() || answers.front().empty()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    std::string answer = answers.front();
    answers.pop_front();
    // JudgeResponse sets the data and the status word even when it reports a non-success status.
    // The fake therefore returns false for an answer such as 61 02, yet ExchangeApdu still sees
    // the status word it has to act on.
    return JudgeResponse(answer, response, statusWord) == 0;
  };

  // Starts as stale text, so a case that expects an empty response shows that the old content was
  // replaced.
  ShortText response = "stale";
  std::uint16_t statusWord = 0;
  bool ok = ExchangeApdu(transmit, Bytes(c.command), response, statusWord, c.compat);

  std::vector<std::string> expectedSent;
  // The expected commands pass through Bytes and HexText exactly like the logged ones, so spacing
  // in the table cannot cause a mismatch.
  for (const char* command : c.sent) expectedSent.push_back(HexText(Bytes(command)));
  // Comparing whole vectors checks both the order and the number of transmits.
  EXPECT_EQ(sent, expectedSent);
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(statusWord, c.statusWord);
  EXPECT_EQ(HexText(response), HexText(Bytes(c.response)));
}

// The last argument names each instance after its case, so the names must stay unique and be made
// of letters and digits for gtest to accept them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeApduTest,
    ::testing::Values(ExchangeCase{"Case4KeepsLeWithoutCompat",
                                   false,
                                   "00 A4 00 00 02 3F 00 00",
                                   {"90 00"},
                                   {"00 A4 00 00 02 3F 00 00"},
                                   true,
                                   0x9000,
                                   ""},
                      ExchangeCase{"Case4LosesLeInCompat",
                                   true,
                                   "00 A4 00 00 02 3F 00 00",
                                   {"90 00"},
                                   {"00 A4 00 00 02 3F 00"},
                                   true,
                                   0x9000,
                                   ""},
                      ExchangeCase{"Case2UnchangedInCompat",
                                   true,
                                   "00 B0 83 00 06",
                                   {"01 02 03 04 05 06 90 00"},
                                   {"00 B0 83 00 06"},
                                   true,
                                   0x9000,
                                   "01 02 03 04 05 06"},
                      ExchangeCase{"Case3UnchangedInCompat",
                                   true,
                                   "00 A4 04 00 02 3F 00",
                                   {"90 00"},
                                   {"00 A4 04 00 02 3F 00"},
                                   true,
                                   0x9000,
                                   ""},
                      ExchangeCase{"LengthNotMatchingLcUnchanged",
                                   true,
                                   "00 A4 00 00 05 3F 00",
                                   {"67 00"},
                                   {"00 A4 00 00 05 3F 00"},
                                   false,
                                   0x6700,
                                   ""},
                      ExchangeCase{"Sw9001IsSuccess",
                                   false,
                                   "80 CA 00 00 02",
                                   {"AA BB 90 01"},
                                   {"80 CA 00 00 02"},
                                   true,
                                   0x9001,
                                   "AA BB"},
                      ExchangeCase{"WrongLeNotResentWithoutCompat",
                                   false,
                                   "00 B0 00 00 00",
                                   {"6C 08"},
                                   {"00 B0 00 00 00"},
                                   false,
                                   0x6C08,
                                   ""},
                      ExchangeCase{"WrongLeResentWithSw2",
                                   true,
                                   "00 B0 00 00 00",
                                   {"6C 03", "01 02 03 90 00"},
                                   {"00 B0 00 00 00", "00 B0 00 00 03"},
                                   true,
                                   0x9000,
                                   "01 02 03"},
                      ExchangeCase{"MoreDataNotFetchedWithoutCompat",
                                   false,
                                   "00 A4 04 00 02 3F 00",
                                   {"61 02"},
                                   {"00 A4 04 00 02 3F 00"},
                                   false,
                                   0x6102,
                                   ""},
                      ExchangeCase{"MoreDataFetchedByGetResponse",
                                   true,
                                   "00 A4 04 00 02 3F 00",
                                   {"61 02", "AA BB 90 00"},
                                   {"00 A4 04 00 02 3F 00", "00 C0 00 00 02"},
                                   true,
                                   0x9000,
                                   "AA BB"},
                      ExchangeCase{"WrongLeThenMoreData",
                                   true,
                                   "00 B0 00 00 00",
                                   {"6C 04", "61 04", "11 22 33 44 90 00"},
                                   {"00 B0 00 00 00", "00 B0 00 00 04", "00 C0 00 00 04"},
                                   true,
                                   0x9000,
                                   "11 22 33 44"},
                      ExchangeCase{"GetResponseFailureIsTheResult",
                                   true,
                                   "00 A4 04 00 02 3F 00",
                                   {"61 10", "6A 82"},
                                   {"00 A4 04 00 02 3F 00", "00 C0 00 00 10"},
                                   false,
                                   0x6A82,
                                   ""},
                      // A command without Le has nothing to correct: its last byte is data or P2.
                      ExchangeCase{"WrongLeToCase3NotResent",
                                   true,
                                   "00 D6 00 00 02 AA BB",
                                   {"6C 02"},
                                   {"00 D6 00 00 02 AA BB"},
                                   false,
                                   0x6C02,
                                   ""},
                      ExchangeCase{"WrongLeToCase1NotResent",
                                   true,
                                   "00 44 00 00",
                                   {"6C 00"},
                                   {"00 44 00 00"},
                                   false,
                                   0x6C00,
                                   ""},
                      ExchangeCase{"WrongLeToShortenedCase4NotResent",
                                   true,
                                   "00 A4 00 00 02 3F 00 00",
                                   {"6C 10"},
                                   {"00 A4 00 00 02 3F 00"},
                                   false,
                                   0x6C10,
                                   ""},
                      ExchangeCase{"NothingBackIsNotRetried",
                                   true,
                                   "00 B0 00 00 00",
                                   {""},
                                   {"00 B0 00 00 00"},
                                   false,
                                   kNoAnswerStatusWord,
                                   ""},
                      ExchangeCase{"NothingBackToGetResponse",
                                   true,
                                   "00 A4 04 00 02 3F 00",
                                   {"61 02", ""},
                                   {"00 A4 04 00 02 3F 00", "00 C0 00 00 02"},
                                   false,
                                   kNoAnswerStatusWord,
                                   ""}),
    [](const ::testing::TestParamInfo<ExchangeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace rudiv
