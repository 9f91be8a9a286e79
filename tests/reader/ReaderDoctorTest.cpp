// The reader doctor's verdict from what PC/SC answered, without the service.
#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "common/Texts.h"
#include "reader/ReaderDoctor.h"

namespace rudiv {
namespace {

// Turns a PC/SC code into the signed 32-bit value used in facts and verdicts. Going through uint32
// keeps the bit pattern, so 0x80100066 becomes a negative int32 whatever the width of LONG.
constexpr std::int32_t Code(LONG code) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
}

using Reader = ReaderFacts::Reader;

constexpr std::uint32_t kEmpty = SCARD_STATE_EMPTY;
constexpr std::uint32_t kPresent = SCARD_STATE_PRESENT;
// A present card that another connection holds exclusively.
constexpr std::uint32_t kHeld = SCARD_STATE_PRESENT | SCARD_STATE_EXCLUSIVE | SCARD_STATE_INUSE;
constexpr std::uint32_t kMute = SCARD_STATE_PRESENT | SCARD_STATE_MUTE;
constexpr std::uint32_t kGone = SCARD_STATE_UNAVAILABLE;

// Reader entries are built by position: name, a second result value, state bits, a flag and a
// connect result. Waiting is an empty reader with the flag false.
Reader Waiting(const char* name) {
  return {name, 0, kEmpty, false, 0};
}
// Sets the flag true together with a connect result; this is how the cases give the outcome of
// connecting to a present card.
Reader WithCard(const char* name, std::int32_t connectResult) {
  return {name, 0, kPresent, true, connectResult};
}
// Any state with the flag false, used for held, mute and unavailable readers.
Reader InState(const char* name, std::uint32_t state) {
  return {name, 0, state, false, 0};
}

// Facts for a failure before any reader is listed: only the context result and the socket probe's
// finding are set.
ReaderFacts ServiceFails(std::int32_t contextResult, ServiceSocket socket) {
  ReaderFacts facts;
  facts.contextResult = contextResult;
  facts.socket = socket;
  return facts;
}

// An empty wanted name means no reader is chosen in the settings.
ReaderFacts Readers(std::vector<Reader> readers, std::string wanted = {}) {
  ReaderFacts facts;
  facts.readers = std::move(readers);
  facts.wantedReader = std::move(wanted);
  return facts;
}

// ruWhy only has to appear somewhere in the Russian reason, so the wording around it can change.
struct Case {
  const char* what;
  ReaderFacts facts;
  ReaderTrouble trouble;
  std::string reader;   // the reader the verdict names
  std::int32_t result;  // the PC/SC result it reports
  const char* ruWhy;    // a piece of the Russian reason
};

std::vector<Case> Cases() {
  const std::int32_t noService = Code(SCARD_E_NO_SERVICE);
  const std::int32_t refused = Code(SCARD_W_SECURITY_VIOLATION);
  const std::int32_t sharing = Code(SCARD_E_SHARING_VIOLATION);
  const std::int32_t mute = Code(SCARD_W_UNRESPONSIVE_CARD);
  // The context works but listing fails; the verdict must report the listing result.
  ReaderFacts listFails;
  listFails.listResult = Code(SCARD_E_SERVICE_STOPPED);
  // No readers is given as a listing result, not as an empty list.
  ReaderFacts noReaders;
  noReaders.listResult = Code(SCARD_E_NO_READERS_AVAILABLE);
  ReaderFacts wantedNoReaders = noReaders;
  wantedNoReaders.wantedReader = "Reader A";
  // A's status query is refused and B is unavailable, so no reader is usable, and the verdict
  // blames A's refusal.
  ReaderFacts statusRefused = Readers({{"A", refused, 0, false, 0}, InState("B", kGone)});
  // Service failures name no reader. When a reader is chosen in the settings, it is judged even if
  // another one works. If the chosen reader is missing, the single other reader is taken, but with
  // two others the missing one is reported. With no choice, the first usable reader is judged and
  // unavailable ones are skipped. A card pulled out during connect counts as an empty reader with
  // result 0.
  return {
      {"no socket", ServiceFails(noService, ServiceSocket::Missing), ReaderTrouble::ServiceDown, "",
       noService, "не запущена"},
      {"socket nobody listens on", ServiceFails(noService, ServiceSocket::Refused),
       ReaderTrouble::ServiceDown, "", noService, "не запущена"},
      {"service silent", ServiceFails(noService, ServiceSocket::Open), ReaderTrouble::ServiceDown,
       "", noService, "не отвечает"},
      {"polkit refuses the context", ServiceFails(refused, ServiceSocket::NotChecked),
       ReaderTrouble::AccessDenied, "", refused, "не разрешает"},
      {"socket forbidden", ServiceFails(noService, ServiceSocket::Forbidden),
       ReaderTrouble::AccessDenied, "", noService, "не разрешает"},
      {"context fails otherwise", ServiceFails(Code(SCARD_E_NO_MEMORY), ServiceSocket::Open),
       ReaderTrouble::Other, "", Code(SCARD_E_NO_MEMORY), "Ошибка"},
      {"service stops while listing", listFails, ReaderTrouble::ServiceDown, "",
       Code(SCARD_E_SERVICE_STOPPED), "не отвечает"},
      {"no reader", noReaders, ReaderTrouble::NoReader, "", Code(SCARD_E_NO_READERS_AVAILABLE),
       "не подключен"},
      {"no reader, one in the settings", wantedNoReaders, ReaderTrouble::NoReader, "Reader A",
       Code(SCARD_E_NO_READERS_AVAILABLE), "выбранный в настройках"},
      {"waits for a card", Readers({Waiting("A")}), ReaderTrouble::None, "A", 0, "ждет карту"},
      {"card answers", Readers({WithCard("A", 0)}), ReaderTrouble::None, "A", 0, "карта отвечает"},
      {"card pulled out meanwhile", Readers({WithCard("A", Code(SCARD_W_REMOVED_CARD))}),
       ReaderTrouble::None, "A", 0, "ждет карту"},
      {"held exclusively", Readers({InState("A", kHeld)}), ReaderTrouble::ReaderBusy, "A", 0,
       "занят"},
      {"sharing refused", Readers({WithCard("A", sharing)}), ReaderTrouble::ReaderBusy, "A",
       sharing, "занят"},
      {"mute card", Readers({InState("A", kMute)}), ReaderTrouble::CardMute, "A", 0, "не отвечает"},
      {"unresponsive at connect", Readers({WithCard("A", mute)}), ReaderTrouble::CardMute, "A",
       mute, "не отвечает"},
      {"no protocol at connect", Readers({WithCard("A", Code(SCARD_E_PROTO_MISMATCH))}),
       ReaderTrouble::CardMute, "A", Code(SCARD_E_PROTO_MISMATCH), "не отвечает"},
      {"polkit refuses the card", Readers({WithCard("A", refused)}), ReaderTrouble::AccessDenied,
       "A", refused, "не разрешает"},
      {"connect fails otherwise", Readers({WithCard("A", Code(SCARD_E_NOT_READY))}),
       ReaderTrouble::Other, "A", Code(SCARD_E_NOT_READY), "Ошибка"},
      {"unavailable reader", Readers({InState("A", kGone)}), ReaderTrouble::NoReader, "A", 0,
       "не работает"},
      {"status query fails", Readers({{"A", Code(SCARD_E_UNKNOWN_READER), 0, false, 0}}),
       ReaderTrouble::NoReader, "A", Code(SCARD_E_UNKNOWN_READER), "не работает"},
      // As the card watch chooses: the reader of the settings, even when another one works.
      {"reader of the settings is busy", Readers({Waiting("A"), InState("B", kHeld)}, "B"),
       ReaderTrouble::ReaderBusy, "B", 0, "занят"},
      {"reader of the settings unusable", Readers({Waiting("A"), InState("B", kGone)}, "B"),
       ReaderTrouble::None, "A", 0, "ждет карту"},
      {"reader of the settings missing, one other", Readers({InState("A", kMute)}, "C"),
       ReaderTrouble::CardMute, "A", 0, "не отвечает"},
      {"reader of the settings missing, two others", Readers({Waiting("A"), Waiting("B")}, "C"),
       ReaderTrouble::NoReader, "C", 0, "выбранный в настройках"},
      {"reader of the settings missing, none usable", Readers({InState("A", kGone)}, "C"),
       ReaderTrouble::NoReader, "C", 0, "выбранный в настройках"},
      // Without one the first usable reader is the card watch's.
      {"first usable reader is busy",
       Readers({InState("A", kGone), InState("B", kHeld), Waiting("C")}), ReaderTrouble::ReaderBusy,
       "B", 0, "занят"},
      {"none usable, one refused", statusRefused, ReaderTrouble::AccessDenied, "A", refused,
       "не разрешает"},
  };
}

TEST(ReaderDoctorTest, VerdictFromWhatPcscSaid) {
  for (const Case& c : Cases()) {
    // Tags every failure with the case description, since all cases run inside one test.
    SCOPED_TRACE(c.what);
    const ReaderDiagnosis diagnosis = DiagnoseReaders(c.facts);
    EXPECT_EQ(diagnosis.trouble, c.trouble);
    EXPECT_EQ(diagnosis.readerName, c.reader);
    EXPECT_EQ(diagnosis.result, c.result);
    const std::string ru = Cp1251ToUtf8(diagnosis.why.ru);
    EXPECT_NE(ru.find(c.ruWhy), std::string::npos) << ru;
    // A trouble of one reader names it; refused access and other failures are the system's.
    const bool named = c.trouble != ReaderTrouble::AccessDenied &&
                       c.trouble != ReaderTrouble::Other && !c.reader.empty();
    if (named) {
      EXPECT_NE(ru.find("«" + c.reader + "»"), std::string::npos) << ru;
      EXPECT_NE(Cp1251ToUtf8(diagnosis.why.uk).find("«" + c.reader + "»"), std::string::npos);
    }
    // Every trouble says what to do, in both languages; a working reader has nothing to say.
    const bool trouble = c.trouble != ReaderTrouble::None;
    EXPECT_EQ(!diagnosis.todo.ru.empty(), trouble);
    EXPECT_EQ(!diagnosis.todo.uk.empty(), trouble);
    EXPECT_FALSE(diagnosis.why.uk.empty());
    // The same text in both languages fails the case.
    EXPECT_NE(diagnosis.why.uk, diagnosis.why.ru);
  }
}

TEST(ReaderDoctorTest, ExitStatusesAreDistinctAndKeepTwoForTheCommandLine) {
  const ReaderTrouble troubles[] = {ReaderTrouble::None,     ReaderTrouble::ServiceDown,
                                    ReaderTrouble::NoReader, ReaderTrouble::ReaderBusy,
                                    ReaderTrouble::CardMute, ReaderTrouble::AccessDenied,
                                    ReaderTrouble::Other};
  // insert returns false on a repeat, which catches two troubles sharing one status.
  std::set<int> seen;
  for (ReaderTrouble trouble : troubles) {
    const int status = DiagnosisExitStatus(trouble);
    EXPECT_NE(status, 2);
    // 0 is used for None and for nothing else.
    EXPECT_EQ(status == 0, trouble == ReaderTrouble::None);
    EXPECT_TRUE(seen.insert(status).second) << status;
  }
}

TEST(ReaderDoctorTest, TextInTheInterfaceLanguageWithTheResult) {
  const ReaderDiagnosis diagnosis =
      DiagnoseReaders(Readers({WithCard("Virtual PCD 00 00", Code(SCARD_W_UNRESPONSIVE_CARD))}));
  // UiRussian is a global switch read by DiagnosisText. It is saved here and restored after both
  // languages are rendered; EXPECT checks do not return early, so the restore lines always run.
  const bool russian = UiRussian;
  UiRussian = true;
  const std::string ru = Cp1251ToUtf8(DiagnosisText(diagnosis));
  UiRussian = false;
  const std::string uk = Cp1251ToUtf8(DiagnosisText(diagnosis));
  UiRussian = russian;
  // rfind from position 0 can only match at the start, so a result of 0 means the text begins with
  // this sentence.
  EXPECT_EQ(ru.rfind("Карта в считывателе «Virtual PCD 00 00» не отвечает.\nВыньте карту", 0), 0u)
      << ru;
  EXPECT_EQ(uk.rfind("Картка у зчитувачі «Virtual PCD 00 00» не відповідає.\nВийміть картку", 0),
            0u)
      << uk;
  for (const std::string& text : {ru, uk}) {
    EXPECT_NE(text.find("PC/SC: "), std::string::npos);
    // The result appears in hex inside parentheses, here the SCARD_W_UNRESPONSIVE_CARD passed in
    // above, followed by a line end.
    EXPECT_NE(text.find("(0x80100066)\n"), std::string::npos) << text;
  }
  // A working reader: one line, no result.
  UiRussian = true;
  const std::string working = DiagnosisText(DiagnoseReaders(Readers({Waiting("A")})));
  // Exactly one line end means no PC/SC line is added for a reader without trouble.
  EXPECT_EQ(std::count(working.begin(), working.end(), '\n'), 1) << working;
  UiRussian = russian;
}

}  // namespace
}  // namespace rudiv
