// The help topic of every screen state, the topic paths against a help file's pages, the choice
// of the help file and the opening rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "common/Texts.h"
#include "terminal/HelpOpening.h"
#include "terminal/HelpTopics.h"

namespace rudiv {
namespace {

struct StateTopic {
  std::uint8_t state;
  const char* ru;  // empty: no topic
  const char* uk;
  const char* path;
};

TEST(HelpTopics, TopicOfEveryState) {
  const std::vector<StateTopic> table = {
      {0, "", "", ""},
      {1, "", "", ""},
      {2, "", "", ""},
      {3, "", "", ""},
      {4, "", "", ""},
      {5, "", "", ""},
      {6, "", "", ""},
      {7, "", "", ""},
      {8, "Выбор/смена инструмента...", "Вибір/зміна інструменту...", "OffLine/Instr.html"},
      {9, "Выбор/смена инструмента...", "Вибір/зміна інструменту...", "OffLine/Instr.html"},
      {10, "Выбор операции...", "Вибір операції...", "OffLine/Operation_Card.html"},
      {11, "Информация о карте...", "Інформація про картку...", "OffLine/CardInfo.html"},
      {12, "Параметры инструмента...", "Параметри інструменту...", "OffLine/Param_Instr.html"},
      {13, "Просмотр журналов...", "Перегляд журналів...", "OffLine/LookG.html"},
      {14, "Лимиты инструмента...", "Ліміти інструменту...", "OffLine/InstrLimit.html"},
      {15, "Смена ПИН-кода...", "Зміна ПИН-коду...", "OffLine/PIN.html"},
      {16, "Смена ПИН-кода...", "Зміна ПИН-коду...", "OffLine/PIN.html"},
      {17, "Платеж...", "Платіж...", "Functions/OnLine.html"},
      {18, "Выбор/смена инструмента...", "Вибір/зміна інструменту...", "OffLine/Instr.html"},
      {19, "", "", ""},
      {20, "", "", ""},
      {21, "", "", ""},
  };
  for (const StateTopic& row : table) {
    SCOPED_TRACE("state " + std::to_string(row.state));
    const HelpTopic topic = HelpTopicForState(row.state);
    EXPECT_EQ(topic.path, row.path);
    EXPECT_EQ(topic.Empty(), *row.path == '\0');
    EXPECT_EQ(topic.caption, (*row.path == '\0' ? BilingualText{} : Bilingual(row.ru, row.uk)));
  }
}

TEST(HelpTopics, EveryTopicListedOnce) {
  const std::vector<std::string> topics = AllHelpTopics();
  EXPECT_EQ(topics.size(), 13u);
  for (const char* path : {"AllInfo/InternetTerminal.html", "AllInfo/WorkTerm.html",
                           "Offline/Off_Line.html", "Functions/On_Line.html", "Error/KindEr.html",
                           "OffLine/Instr.html", "OffLine/PIN.html", "Functions/OnLine.html"}) {
    EXPECT_EQ(std::count(topics.begin(), topics.end(), path), 1) << path;
  }
}

TEST(HelpTopics, TopicFindsItsPageWhateverTheLetterCase) {
  const std::vector<std::string> pages = {"AllInfo/InternetTerminal.html", "Offline/Instr.html",
                                          "Offline/Off_Line.html", "Functions/OnLine.html",
                                          "Functions/On_Line.html"};
  struct Case {
    const char* topic;
    const char* page;
  };
  const std::vector<Case> table = {
      {"Offline/Off_Line.html", "Offline/Off_Line.html"},
      {"OffLine/Instr.html", "Offline/Instr.html"},
      {"offline/instr.HTML", "Offline/Instr.html"},
      // Not a letter-case twin: the underscore keeps the two pages apart.
      {"Functions/OnLine.html", "Functions/OnLine.html"},
      {"Functions/On_Line.html", "Functions/On_Line.html"},
      {"OffLine/Instr.htm", ""},
      {"Instr.html", ""},
      {"", ""},
  };
  for (const Case& row : table) {
    EXPECT_EQ(ResolveHelpTopic(row.topic, pages), row.page) << row.topic;
  }
  // Where two pages differ only in case, the exact spelling wins.
  const std::vector<std::string> twins = {"A/b.html", "a/B.html"};
  EXPECT_EQ(ResolveHelpTopic("a/B.html", twins), "a/B.html");
  EXPECT_EQ(ResolveHelpTopic("A/b.html", twins), "A/b.html");
}

TEST(HelpFiles, FileOfTheLanguageElseTheOther) {
  testing::TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const HelpFiles files{folder.File("progRus.qch"), folder.File("progUkr.qch")};
  EXPECT_FALSE(HelpAvailable(files));
  EXPECT_EQ(HelpFileFor(files, true), "");

  ASSERT_TRUE(folder.Write("progUkr.qch", "x"));
  EXPECT_TRUE(HelpAvailable(files));
  EXPECT_EQ(HelpFileFor(files, true), files.ukrainian);
  EXPECT_EQ(HelpFileFor(files, false), files.ukrainian);

  ASSERT_TRUE(folder.Write("progRus.qch", "x"));
  EXPECT_EQ(HelpFileFor(files, true), files.russian);
  EXPECT_EQ(HelpFileFor(files, false), files.ukrainian);
}

TEST(HelpFiles, BesideTheProgramElseInTheInstalledShareFolder) {
  testing::TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  ASSERT_TRUE(std::filesystem::create_directories(folder.File("bin")));
  ASSERT_TRUE(std::filesystem::create_directories(folder.File("share/rudiv-terminal/help")));
  const std::string program = folder.File("bin/rudiv-terminal");
  ASSERT_TRUE(folder.Write("share/rudiv-terminal/help/rudiv-terminalUkr.qch", "x"));
  HelpFiles files = FindHelpFiles(program);
  EXPECT_EQ(files.russian, folder.File("bin/rudiv-terminalRus.qch"));
  EXPECT_EQ(files.ukrainian, folder.File("bin/../share/rudiv-terminal/help/rudiv-terminalUkr.qch"));

  ASSERT_TRUE(folder.Write("bin/rudiv-terminalUkr.qch", "x"));
  files = FindHelpFiles(program);
  EXPECT_EQ(files.ukrainian, folder.File("bin/rudiv-terminalUkr.qch"));
}

// Records what the opener asks of the help window; the first failures calls fail.
class FakeViewer final : public HelpViewer {
 public:
  int failures = 0;
  std::vector<std::string> log;
  bool window = false;

  bool ShowTopic(const std::string& file, const std::string& topic) override {
    log.push_back("show " + file.substr(file.size() - 7) + " " + topic);
    if (failures > 0) {
      --failures;
      return false;
    }
    window = true;
    return true;
  }
  void CloseWindow() override {
    log.push_back("close");
    window = false;
  }
  bool HasWindow() const override { return window; }
  void Sleep(int ms) override { log.push_back("sleep " + std::to_string(ms)); }
};

struct OpenerRig {
  testing::TempFolder folder;
  FakeViewer viewer;
  HelpFiles files{folder.File("pRus.qch"), folder.File("pUkr.qch")};
  HelpOpener opener{files, viewer};
};

TEST(HelpOpener, NothingWithoutHelpFiles) {
  OpenerRig rig;
  EXPECT_FALSE(rig.opener.Available());
  EXPECT_FALSE(rig.opener.Open("a.html", true));
  EXPECT_TRUE(rig.viewer.log.empty());
}

TEST(HelpOpener, OnlyTheUkrainianFileServesTheRussianInterface) {
  OpenerRig rig;
  ASSERT_TRUE(rig.folder.Write("pUkr.qch", "x"));
  EXPECT_TRUE(rig.opener.Open("a.html", true));
  EXPECT_EQ(rig.viewer.log, std::vector<std::string>{"show Ukr.qch a.html"});
  EXPECT_EQ(rig.opener.LastFile(), rig.files.ukrainian);
}

TEST(HelpOpener, ChangingTheFileClosesTheOldWindowFirst) {
  OpenerRig rig;
  ASSERT_TRUE(rig.folder.Write("pRus.qch", "x"));
  ASSERT_TRUE(rig.folder.Write("pUkr.qch", "x"));
  EXPECT_TRUE(rig.opener.Open("a.html", true));
  EXPECT_TRUE(rig.opener.Open("b.html", true));  // same file: the window stays
  EXPECT_TRUE(rig.opener.Open("b.html", false));
  const std::vector<std::string> expected = {"show Rus.qch a.html", "show Rus.qch b.html", "close",
                                             "sleep 50", "show Ukr.qch b.html"};
  EXPECT_EQ(rig.viewer.log, expected);

  // A window the user closed meanwhile needs no close request.
  rig.viewer.log.clear();
  rig.viewer.window = false;
  EXPECT_TRUE(rig.opener.Open("c.html", true));
  EXPECT_EQ(rig.viewer.log, std::vector<std::string>{"show Rus.qch c.html"});
}

TEST(HelpOpener, RetriesUntilTheWindowComesUpAtMostFiveCalls) {
  struct Case {
    int failures;
    bool shown;
    int calls;
  };
  for (const Case row :
       {Case{0, true, 1}, Case{4, true, 5}, Case{5, false, 5}, Case{9, false, 5}}) {
    SCOPED_TRACE(row.failures);
    OpenerRig rig;
    ASSERT_TRUE(rig.folder.Write("pRus.qch", "x"));
    rig.viewer.failures = row.failures;
    EXPECT_EQ(rig.opener.Open("a.html", true), row.shown);
    const auto count = [&rig](const std::string& entry) {
      return std::count(rig.viewer.log.begin(), rig.viewer.log.end(), entry);
    };
    EXPECT_EQ(count("show Rus.qch a.html"), row.calls);
    EXPECT_EQ(count("sleep 10"), row.calls - 1);
  }
}

}  // namespace
}  // namespace rudiv
