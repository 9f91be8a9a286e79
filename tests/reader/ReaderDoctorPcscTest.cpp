// The reader doctor against the real pcscd, the vpcd virtual readers and rudiv-vcard.
#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "VirtualCardProcess.h"
#include "common/Cp1251.h"
#include "reader/ReaderProbe.h"
#include "reader/StdReader.h"

namespace rudiv {
namespace {

using testing::kFirstVirtualReader;
using testing::kFirstVirtualReaderPort;
using testing::kSecondVirtualReader;
using testing::WaitUntil;

// Each test uses the first virtual reader, a fresh rudiv-vcard process and a temp folder. SetUp
// requires both virtual readers to start empty so that a card left by one test cannot affect the
// next.
class ReaderDoctorPcscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT stops the test here when no resource manager context exists, since every later step
    // needs pcscd.
    ASSERT_NE(watcher_.Context(), 0) << "no PC/SC service: run scripts/start-pcscd";
    folder_ = testing::MakeTempFolder("rudiv-doctor").string();
    ASSERT_FALSE(folder_.empty());
    for (const char* reader : {kFirstVirtualReader, kSecondVirtualReader}) {
      // WaitUntil gives a leftover card time to disappear; if a card is still present after that,
      // the test fails.
      ASSERT_TRUE(WaitUntil([&] { return (State(reader) & SCARD_STATE_PRESENT) == 0; }))
          << "a card is still in " << reader;
    }
  }

  void TearDown() override {
    // The card process is stopped first. The test then waits until PC/SC reports the reader empty,
    // which is the state the next SetUp requires.
    card_.Stop();
    EXPECT_TRUE(WaitUntil([&] { return (State(kFirstVirtualReader) & SCARD_STATE_PRESENT) == 0; }));
    std::filesystem::remove_all(folder_);
  }

  // Returns the PC/SC state bits of a reader, or 0 when the query fails, so a failed query reads
  // as no card present.
  std::uint32_t State(const std::string& reader) const {
    std::uint32_t state = 0;
    return watcher_.ReaderState(reader, state) == 0 ? state : 0;
  }

  // Puts rudiv-vcard with a plain answer to reset in the first reader, and waits until PC/SC
  // sees a card there.
  void InsertCard(const std::vector<std::string>& options = {}) {
    const std::string script = folder_ + "/card.txt";
    // The script gives rudiv-vcard nothing but its answer to reset.
    std::ofstream(script) << "atr 3B 05 4E 42 55 02 16\n";
    std::vector<std::string> arguments{"--port", kFirstVirtualReaderPort, "--script", script};
    // Extra options go after the port and the script, as the mute test does with --mute.
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_TRUE(card_.Start(arguments));
    ASSERT_TRUE(WaitUntil([&] { return (State(kFirstVirtualReader) & SCARD_STATE_PRESENT) != 0; }))
        << "PC/SC did not see the card";
  }

  // The reason texts are stored in CP1251. Converting them to UTF-8 lets them be searched with the
  // UTF-8 literals below and printed readably in failure messages.
  static std::string Why(const ReaderDiagnosis& diagnosis) {
    return Cp1251ToUtf8(diagnosis.why.ru);
  }

  // In this fixture it is only asked for its context and for reader states; it never connects.
  TScReader watcher_;
  testing::ChildProcess card_{RUDIV_VCARD_PATH};
  std::string folder_;
};

TEST_F(ReaderDoctorPcscTest, EmptyReaderWaitsForACard) {
  const ReaderDiagnosis diagnosis = DiagnoseReaderNow(kFirstVirtualReader);
  EXPECT_EQ(diagnosis.trouble, ReaderTrouble::None) << Why(diagnosis);
  EXPECT_EQ(diagnosis.readerName, kFirstVirtualReader);
  EXPECT_NE(Why(diagnosis).find("ждет карту"), std::string::npos) << Why(diagnosis);
}

TEST_F(ReaderDoctorPcscTest, CardThatAnswersIsLeftAsItWas) {
  ASSERT_NO_FATAL_FAILURE(InsertCard());
  const ReaderDiagnosis diagnosis = DiagnoseReaderNow(kFirstVirtualReader);
  EXPECT_EQ(diagnosis.trouble, ReaderTrouble::None) << Why(diagnosis);
  EXPECT_NE(Why(diagnosis).find("карта отвечает"), std::string::npos) << Why(diagnosis);
  // The doctor's connection is gone: the program can take the card for itself.
  TScReader program;
  program.SetReader(kFirstVirtualReader);
  std::string atr;
  EXPECT_TRUE(program.Connect(atr)) << program.LastErrorText();
}

TEST_F(ReaderDoctorPcscTest, ReaderHeldExclusivelyByAnotherConnection) {
  ASSERT_NO_FATAL_FAILURE(InsertCard());
  TScReader other;
  other.SetReader(kFirstVirtualReader);
  std::string atr;
  ASSERT_TRUE(other.Connect(atr)) << other.LastErrorText();  // exclusive, as the program's own

  // Named in the settings, or as the first usable reader when none is named.
  for (const std::string& wanted : {std::string(kFirstVirtualReader), std::string()}) {
    SCOPED_TRACE("wanted: " + wanted);
    // An empty name asks the doctor to choose the first usable reader, and the verdict must still
    // name the busy reader.
    const ReaderDiagnosis diagnosis = DiagnoseReaderNow(wanted);
    EXPECT_EQ(diagnosis.trouble, ReaderTrouble::ReaderBusy) << Why(diagnosis);
    EXPECT_EQ(diagnosis.readerName, kFirstVirtualReader);
  }
  // The other connection keeps the card.
  ShortText response;
  // Built with an explicit length because the command starts with a zero byte, which would end a
  // plain C string at once.
  other.Transmit(std::string("\x00\xA4\x00\x00", 4), response);
  // Any status word other than the no-answer marker shows that the card still answered through the
  // other connection after the diagnosis.
  EXPECT_NE(other.LastStatusWord(), kNoAnswerStatusWord);
}

TEST_F(ReaderDoctorPcscTest, CardThatGivesNoAnswer) {
  ASSERT_NO_FATAL_FAILURE(InsertCard({"--mute"}));
  const ReaderDiagnosis diagnosis = DiagnoseReaderNow(kFirstVirtualReader);
  EXPECT_EQ(diagnosis.trouble, ReaderTrouble::CardMute) << Why(diagnosis);
  EXPECT_EQ(diagnosis.readerName, kFirstVirtualReader);
  // The program's own attempt fails the same way.
  TScReader program;
  program.SetReader(kFirstVirtualReader);
  std::string atr;
  EXPECT_FALSE(program.Connect(atr));
}

TEST_F(ReaderDoctorPcscTest, ReaderOfTheSettingsMissing) {
  // A reader name PC/SC is not expected to list; the NoReader verdict must still name it.
  const ReaderDiagnosis diagnosis = DiagnoseReaderNow("Virtual PCD 00 07");
  EXPECT_EQ(diagnosis.trouble, ReaderTrouble::NoReader) << Why(diagnosis);
  EXPECT_EQ(diagnosis.readerName, "Virtual PCD 00 07");
}

TEST_F(ReaderDoctorPcscTest, ServiceSocketAsFound) {
  EXPECT_EQ(ProbeServiceSocket(ServiceSocketPath()), ServiceSocket::Open);
  // A path that does not exist reads as Missing. A regular file at the path reads as Refused,
  // because nothing there accepts a socket connection.
  EXPECT_EQ(ProbeServiceSocket(folder_ + "/no-such.comm"), ServiceSocket::Missing);
  const std::string plain = folder_ + "/plain.comm";
  std::ofstream(plain) << "not a socket";
  EXPECT_EQ(ProbeServiceSocket(plain), ServiceSocket::Refused);
}

}  // namespace
}  // namespace rudiv
