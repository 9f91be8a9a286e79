// The reader test's steps and lines, and when the card watch's reader is let go.
#include "terminal/ReaderTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Cp1251.h"

namespace rudiv {
namespace {

// FakeReader answers from its public fields. CardPresent copies serviceResult into the value
// LastResult reports. It finds a card only when that result is 0 and card is set, so a nonzero
// serviceResult fails the presence check and the caller can still read the code.
class FakeReader final : public ReaderPort {
 public:
  ShortText ReaderAt(int, bool) override { return {}; }
  void SetReader(const std::string& name) override { name_ = name; }
  const std::string& ReaderName() const override { return name_; }
  bool CardPresent() override {
    lastResult_ = serviceResult;
    return serviceResult == 0 && card;
  }
  bool Connect(std::string& atr) override {
    // A successful connect yields a two-byte ATR and a failed one an empty string, so the ATR's
    // emptiness always matches the return value.
    atr = connects ? "\x3b\x00" : "";
    return connects;
  }
  // Counts releases. The watch-release test expects one when the held reader matches the tested
  // one and none otherwise.
  void Disconnect() override { ++disconnects; }
  TransmitFunction Transmit() override { return {}; }
  std::int32_t LastResult() const override { return lastResult_; }

  std::int32_t serviceResult = 0;
  bool card = false;
  bool connects = false;
  int disconnects = 0;

 private:
  std::string name_;
  std::int32_t lastResult_ = 0;
};

struct Case {
  const char* name;
  std::int32_t serviceResult;
  bool card;
  bool connects;
  // The expected Russian lines, in UTF-8. Each outcome line holds CP1251 text and is converted
  // before the comparison.
  std::vector<std::string> lines;  // Russian
  bool passed;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ReaderTestLines : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderTestLines, StopAtTheFirstFailedStep) {
  const Case& c = GetParam();
  FakeReader own;
  FakeReader main;
  own.serviceResult = c.serviceResult;
  own.card = c.card;
  own.connects = c.connects;
  // No wait callback is given here. The release test below passes one and checks that it is
  // called.
  const ReaderTestOutcome outcome = RunReaderTest(own, main, "R1", nullptr);
  std::vector<std::string> russian;
  // Only the Russian half of each bilingual line is compared. The Ukrainian half is checked in the
  // extra-step test.
  for (const BilingualText& line : outcome.lines) russian.push_back(Cp1251ToUtf8(line.ru));
  EXPECT_EQ(russian, c.lines);
  EXPECT_EQ(outcome.passed, c.passed);
  // The tested name reaches the port whatever the outcome, even when the first step fails in
  // ReaderGone.
  EXPECT_EQ(own.ReaderName(), "R1");
}

// A nonzero service result, so CardPresent reports no card and LastResult keeps this code.
constexpr std::int32_t kUnknownReader = static_cast<std::int32_t>(0x80100009);

// The lines show where the run stops. NoCard sets connects to true but gets only two lines,
// because the card-exchange step never runs after presence fails. ReaderGone stops after the first
// line, and passed is true only when every line ends in Ok.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReaderTestLines,
    ::testing::Values(
        Case{"CardAnswers",
             0,
             true,
             true,
             {"Обмен со считывателем: Ok", "Наличие карты в считывателе: Ok", "Обмен с картой: Ok"},
             true},
        Case{"CardDoesNotAnswer",
             0,
             true,
             false,
             {"Обмен со считывателем: Ok", "Наличие карты в считывателе: Ok",
              "Обмен с картой: ошибка"},
             false},
        Case{"NoCard",
             0,
             false,
             true,
             {"Обмен со считывателем: Ok", "Наличие карты в считывателе: не найдена"},
             false},
        Case{"ReaderGone", kUnknownReader, true, true, {"Обмен со считывателем: ошибка"}, false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The watch port is disconnected and its name cleared only when it holds exactly the tested name.
// An empty held name matching an empty tested name does not count, so nothing is released.
TEST(ReaderTest, LetsTheWatchReaderGoOnlyWhenItHoldsTheTestedOne) {
  struct Hold {
    const char* held;
    const char* tested;
    bool released;
  };
  for (const Hold& h : {Hold{"R1", "R1", true}, Hold{"R2", "R1", false}, Hold{"", "R1", false},
                        Hold{"", "", false}}) {
    SCOPED_TRACE(std::string(h.held) + " / " + h.tested);
    FakeReader own;
    FakeReader main;
    main.SetReader(h.held);
    std::vector<std::int32_t> waits;
    const ReaderTestOutcome outcome =
        RunReaderTest(own, main, h.tested, [&](std::int32_t ms) { waits.push_back(ms); });
    EXPECT_EQ(outcome.mainReleased, h.released);
    EXPECT_EQ(main.ReaderName(), h.released ? "" : h.held);
    EXPECT_EQ(main.disconnects, h.released ? 1 : 0);
    // One 100 ms wait is reported in every case, whether or not the watch reader was released.
    EXPECT_EQ(waits, std::vector<std::int32_t>{100});
  }
}

// The appended step's check always returns false. The three standard steps pass, so the run gets a
// fourth line, which is that step's failure text, and the test as a whole fails.
TEST(ReaderTest, OneMoreStepAddsOneMoreLine) {
  FakeReader own;
  FakeReader main;
  own.card = true;
  own.connects = true;
  std::vector<ReaderTestStep> steps = StandardReaderTestSteps();
  // A step is a check plus its Ok text and its failure text, each given in Russian and Ukrainian.
  steps.push_back({[](ReaderPort&) { return false; }, Bilingual("Ещё: Ok", "Ще: Ok"),
                   Bilingual("Ещё: ошибка", "Ще: помилка")});
  // The step list is the fifth argument. The other calls leave it out and get the standard steps.
  const ReaderTestOutcome outcome = RunReaderTest(own, main, "R1", nullptr, steps);
  ASSERT_EQ(outcome.lines.size(), 4u);
  EXPECT_EQ(Cp1251ToUtf8(outcome.lines.back().uk), "Ще: помилка");
  EXPECT_FALSE(outcome.passed);
}

}  // namespace
}  // namespace rudiv
