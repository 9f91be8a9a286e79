// The reader doctor's note in the window: shown in the no-reader state only, in the language
// chosen, and asked again while the state lasts.
#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include "GuiRig.h"
#include "app/ReaderDoctorNote.h"
#include "reader/ReaderDoctor.h"

namespace rudiv::guitest {
namespace {

// What the doctor would say about a reader held by another program.
ReaderDiagnosis BusyReader() {
  ReaderFacts facts;
  facts.readers.push_back({"Reader A", 0, SCARD_STATE_PRESENT | SCARD_STATE_EXCLUSIVE, false, 0});
  return DiagnoseReaders(facts);
}

ReaderDiagnosis WorkingReader() {
  ReaderFacts facts;
  facts.readers.push_back({"Reader A", 0, SCARD_STATE_EMPTY, false, 0});
  return DiagnoseReaders(facts);
}

class ReaderDoctorNoteTest : public ::testing::Test {
 protected:
  Server server;
};

TEST_F(ReaderDoctorNoteTest, ToldInTheNoReaderStateOnly) {
  World world(server);
  GuiProgram p(world, false);
  int asked = 0;
  p.window->SetReaderDoctor([&asked] {
    ++asked;
    return BusyReader();
  });
  p.reader->SetAttached(false);
  p.Start();
  gui::ReaderDoctorNote* note = p.window->DoctorNote();
  ASSERT_EQ(p.ScreenState(), kStateNoReader);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(asked, 1);
  EXPECT_NE(note->text().toStdString().find("Считыватель «Reader A» занят другой программой."),
            std::string::npos)
      << note->text().toStdString();
  EXPECT_NE(note->accessibleName().toStdString().find("Закройте другие программы"),
            std::string::npos);

  // The ticks of the card watch redraw nothing new: the doctor is asked on its own clock.
  EXPECT_TRUE(WaitFor([&] { return p.ticks >= 5; }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(WaitFor([&] { return asked >= 2; }, gui::ReaderDoctorNote::kAskEveryMs + 2000));

  p.window->UkrainianAction()->trigger();
  EXPECT_NE(note->text().toStdString().find("Зчитувач «Reader A» зайнятий іншою програмою."),
            std::string::npos)
      << note->text().toStdString();

  // A reader comes: the card watch leaves the state and the note goes.
  p.reader->SetAttached(true);
  EXPECT_TRUE(WaitFor([&] { return p.ScreenState() == kStateInsertCard; }));
  EXPECT_FALSE(note->isVisible());
  const int before = asked;
  // Handle events for longer than the doctor's period: it is not asked outside the state.
  WaitFor([] { return false; }, gui::ReaderDoctorNote::kAskEveryMs + 500);
  EXPECT_EQ(asked, before);
}

TEST_F(ReaderDoctorNoteTest, NothingToTellWhenTheDoctorFindsAWorkingReader) {
  World world(server);
  GuiProgram p(world, false);
  p.window->SetReaderDoctor(WorkingReader);
  p.reader->SetAttached(false);
  p.Start();
  ASSERT_EQ(p.ScreenState(), kStateNoReader);
  EXPECT_FALSE(p.window->DoctorNote()->isVisible());
}

}  // namespace
}  // namespace rudiv::guitest
