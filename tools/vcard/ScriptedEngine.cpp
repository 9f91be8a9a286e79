#include "vcard/ScriptedEngine.h"

#include <fstream>
#include <utility>

#include "common/Files.h"
#include "common/Numbers.h"

namespace rudiv::vcard {
namespace {

const std::string kDefaultAtr{'\x3B', '\x02', '\x14', '\x50'};
const std::string kNoRuleAnswer{'\x6D', '\x00'};

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool ParseSpacedHex(std::string_view text, std::string& bytes) {
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != '\t') digits.push_back(c);
  }
  return ParseHex(digits, bytes);
}

}  // namespace

ScriptedEngine::ScriptedEngine() : atr_(kDefaultAtr) {}

void ScriptedEngine::AddRule(std::string prefix, std::string answer) {
  rules_.push_back({std::move(prefix), std::move(answer)});
}

bool ScriptedEngine::Parse(std::string_view script, std::string& error) {
  std::string atr = kDefaultAtr;
  std::vector<Rule> rules;
  int lineNumber = 0;
  while (!script.empty()) {
    ++lineNumber;
    std::size_t end = script.find('\n');
    std::string_view line = script.substr(0, end);
    script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;

    auto fail = [&](const char* what) {
      error = "line " + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    if (line.rfind("atr", 0) == 0) {
      if (!ParseSpacedHex(line.substr(3), atr) || atr.empty()) {
        return fail("the answer to reset is not hexadecimal");
      }
      continue;
    }
    std::size_t arrow = line.find("=>");
    if (arrow == std::string_view::npos) return fail("expected \"prefix => answer\"");
    Rule rule;
    if (!ParseSpacedHex(line.substr(0, arrow), rule.prefix)) {
      return fail("the command prefix is not hexadecimal");
    }
    std::string_view answer = Trim(line.substr(arrow + 2));
    if (answer != "-" && (!ParseSpacedHex(answer, rule.answer) || rule.answer.empty())) {
      return fail("the answer is not hexadecimal (or \"-\" for none)");
    }
    rules.push_back(std::move(rule));
  }
  atr_ = std::move(atr);
  rules_ = std::move(rules);
  return true;
}

bool ScriptedEngine::Load(const std::string& path, std::string& error) {
  std::string script;
  if (!ReadWholeFile(path, script, FileOpenMode::ReadOnlyShared)) {
    error = "cannot read " + path;
    return false;
  }
  return Parse(script, error);
}

std::string ScriptedEngine::Process(const std::string& apdu) {
  for (const auto& rule : rules_) {
    if (apdu.starts_with(rule.prefix)) return rule.answer;
  }
  return kNoRuleAnswer;
}

LoggingEngine::LoggingEngine(CardEngine& inner, std::string logPath)
    : inner_(inner), logPath_(std::move(logPath)) {}

std::string LoggingEngine::Process(const std::string& apdu) {
  std::ofstream log(logPath_, std::ios::app);
  log << HexText(apdu) << '\n';
  log.close();
  return inner_.Process(apdu);
}

}  // namespace rudiv::vcard
