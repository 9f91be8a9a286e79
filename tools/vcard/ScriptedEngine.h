#pragma once
// A card that answers from a script of rules, for reader and exchange tests.
//
// Script text, one item a line; blanks inside hexadecimal are ignored, "#" starts a comment:
//   atr 3B 02 14 50            the answer to reset (default 3B 02 14 50)
//   00 A4 04 00 => 61 10       a command beginning with these bytes gets this answer
//   => 6A 82                   an empty prefix matches every command
//   00 B0 => -                 "-": no answer at all (the card is torn out there)
// The first rule whose prefix matches wins; a command no rule matches gets 6D 00.
#include <string>
#include <string_view>
#include <vector>

#include "vcard/CardEngine.h"

namespace rudiv::vcard {

class ScriptedEngine : public CardEngine {
 public:
  struct Rule {
    std::string prefix;
    std::string answer;  // empty: no answer
  };

  ScriptedEngine();

  // Replaces ATR and rules with those of the script; on a fault nothing changes and error names
  // the line ("line 3: ...").
  bool Parse(std::string_view script, std::string& error);
  bool Load(const std::string& path, std::string& error);

  void SetAtr(std::string atr) { atr_ = std::move(atr); }
  void AddRule(std::string prefix, std::string answer);

  std::string Atr() override { return atr_; }
  std::string Process(const std::string& apdu) override;

 private:
  std::string atr_;
  std::vector<Rule> rules_;
};

// Writes every command it passes on as one line of lower-case hexadecimal, before the answer
// leaves, so that a test can read what the card received.
class LoggingEngine : public CardEngine {
 public:
  LoggingEngine(CardEngine& inner, std::string logPath);

  std::string Atr() override { return inner_.Atr(); }
  void PowerOn() override { inner_.PowerOn(); }
  void PowerOff() override { inner_.PowerOff(); }
  void Reset() override { inner_.Reset(); }
  std::string Process(const std::string& apdu) override;

 private:
  CardEngine& inner_;
  std::string logPath_;
};

}  // namespace rudiv::vcard
