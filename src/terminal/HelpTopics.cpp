#include "terminal/HelpTopics.h"

#include <algorithm>

#include "terminal/TerminalState.h"

namespace rudiv {

namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

HelpTopic Topic(std::string_view ru, std::string_view uk, std::string_view path) {
  return {Bilingual(ru, uk), std::string(path)};
}

}  // namespace

HelpTopic HelpTopicForState(std::uint8_t screenState) {
  switch (screenState) {
    case kStateFirstChoice:
    case kStateChooseInstrument:
    case kStateOrderInstrument:
      return Topic("Выбор/смена инструмента...", "Вибір/зміна інструменту...",
                   "OffLine/Instr.html");
    case kStateMenu:
      return Topic("Выбор операции...", "Вибір операції...", "OffLine/Operation_Card.html");
    case kStateCardInfo:
      return Topic("Информация о карте...", "Інформація про картку...", "OffLine/CardInfo.html");
    case kStateParams:
      return Topic("Параметры инструмента...", "Параметри інструменту...",
                   "OffLine/Param_Instr.html");
    case kStateJournal:
      return Topic("Просмотр журналов...", "Перегляд журналів...", "OffLine/LookG.html");
    case kStateLimits:
      return Topic("Лимиты инструмента...", "Ліміти інструменту...", "OffLine/InstrLimit.html");
    case kStatePinChoice:
    case kStatePinChange:
      return Topic("Смена ПИН-кода...", "Зміна ПИН-коду...", "OffLine/PIN.html");
    case kStateConfirmPayment:
      return Topic("Платеж...", "Платіж...", "Functions/OnLine.html");
    default:
      return {};
  }
}

std::vector<std::string> AllHelpTopics() {
  std::vector<std::string> topics;
  for (std::string_view path :
       {kHelpCommon, kHelpSettings, kHelpOffline, kHelpOperations, kHelpErrors}) {
    topics.emplace_back(path);
  }
  for (std::uint8_t state = 0; state <= kLastScreenState; ++state) {
    std::string path = HelpTopicForState(state).path;
    if (!path.empty() && std::find(topics.begin(), topics.end(), path) == topics.end()) {
      topics.push_back(std::move(path));
    }
  }
  return topics;
}

std::string ResolveHelpTopic(std::string_view topic, const std::vector<std::string>& pages) {
  if (topic.empty()) return {};
  if (std::find(pages.begin(), pages.end(), topic) != pages.end()) return std::string(topic);
  const auto match = std::find_if(pages.begin(), pages.end(), [topic](const std::string& page) {
    return SameIgnoringCase(page, topic);
  });
  return match != pages.end() ? *match : std::string();
}

}  // namespace rudiv
