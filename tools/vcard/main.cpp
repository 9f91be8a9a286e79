// rudiv-vcard: a virtual card in a vpcd virtual reader.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "vcard/CardSlot.h"
#include "vcard/ScriptedEngine.h"
#include "vcard/SlowEngine.h"
#include "vcard/VpcdBridge.h"
#ifdef RUDIV_VCARD_HAS_ENGINE
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"
#endif

namespace {

using rudiv::vcard::CardEngine;

std::atomic<bool> stopRequested{false};

void RequestStop(int) {
  stopRequested = true;
}

// What the command line asks for. Each card option (--script, and any other kind of card) sets
// makeEngine; the last one given wins.
struct Settings {
  rudiv::vcard::BridgeOptions bridge;
  rudiv::vcard::TearPlan tear;
  std::string logPath;
  std::chrono::milliseconds commandDelay{0};
  std::function<std::unique_ptr<CardEngine>(std::string& error)> makeEngine;
  bool help = false;
#ifdef RUDIV_VCARD_HAS_ENGINE
  std::string makeCardPath;
  rudiv::vcard::CardProfile profile;
  bool tearMoney = false;
  rudiv::vcard::TearPoint::When tearMoneyWhen = rudiv::vcard::TearPoint::When::Before;
#endif
};

struct Option {
  const char* name;
  const char* argument;  // nullptr: a flag without a value
  const char* help;
  std::function<bool(Settings&, const std::string& value)> apply;
};

bool ReadNumber(const std::string& text, std::int32_t low, std::int32_t high, std::int32_t& value) {
  return rudiv::TextToInt(text, value) && value >= low && value <= high;
}

// The command line, one row per option; a new option is one more row.
const std::vector<Option>& Options() {
  static const std::vector<Option> options{
      {"--host", "HOST", "address of the vpcd reader driver (default 127.0.0.1)",
       [](Settings& s, const std::string& v) {
         s.bridge.host = v;
         return !v.empty();
       }},
      {"--port", "PORT", "its TCP port (default 35963, the first virtual reader)",
       [](Settings& s, const std::string& v) {
         std::int32_t port = 0;
         if (!ReadNumber(v, 1, 65535, port)) return false;
         s.bridge.port = static_cast<std::uint16_t>(port);
         return true;
       }},
      {"--script", "FILE", "a scripted card: ATR and \"command-prefix => answer\" rules",
       [](Settings& s, const std::string& v) {
         s.makeEngine = [v](std::string& error) -> std::unique_ptr<CardEngine> {
           auto engine = std::make_unique<rudiv::vcard::ScriptedEngine>();
           if (!engine->Load(v, error)) return nullptr;
           return engine;
         };
         return true;
       }},
#ifdef RUDIV_VCARD_HAS_ENGINE
      {"--card", "FILE", "the simulated RUDIV card kept in FILE (its state survives the run)",
       [](Settings& s, const std::string& v) {
         s.makeEngine = [v](std::string& error) -> std::unique_ptr<CardEngine> {
           return rudiv::vcard::RudivCard::Open(v, error);
         };
         return !v.empty();
       }},
      {"--make-card", "FILE", "write a demo card file (see --profile, --master-key) and exit",
       [](Settings& s, const std::string& v) {
         s.makeCardPath = v;
         return !v.empty();
       }},
      {"--profile", "KIND", "demo card kind: newer (default), older, plain, second-aid",
       [](Settings& s, const std::string& v) {
         using rudiv::vcard::CardProfileKind;
         static const std::pair<const char*, CardProfileKind> kinds[] = {
             {"newer", CardProfileKind::Newer},
             {"older", CardProfileKind::Older},
             {"plain", CardProfileKind::Plain},
             {"second-aid", CardProfileKind::SecondAid}};
         for (const auto& [name, kind] : kinds) {
           if (v == name) {
             s.profile.kind = kind;
             return true;
           }
         }
         return false;
       }},
      {"--master-key", "HEX", "issuer master key of a new demo card (32 hex digits)",
       [](Settings& s, const std::string& v) {
         s.profile.masterKeyHex = v;
         return v.size() == 32;
       }},
      {"--tear-money", "WHEN",
       "tear at the next money-moving command: before it runs, or after (answer lost)",
       [](Settings& s, const std::string& v) {
         using When = rudiv::vcard::TearPoint::When;
         if (v != "before" && v != "after") return false;
         s.tearMoney = true;
         s.tearMoneyWhen = v == "before" ? When::Before : When::After;
         return true;
       }},
#endif
      {"--log", "FILE", "append every command the card receives to FILE, one hex line each",
       [](Settings& s, const std::string& v) {
         s.logPath = v;
         return !v.empty();
       }},
      {"--delay", "MS", "answer every command MS milliseconds late, as a slow card would",
       [](Settings& s, const std::string& v) {
         std::int32_t ms = 0;
         if (!ReadNumber(v, 0, 60000, ms)) return false;
         s.commandDelay = std::chrono::milliseconds(ms);
         return true;
       }},
      {"--mute", nullptr, "the card is in but does not answer: the reader cannot power it up",
       [](Settings& s, const std::string&) {
         s.bridge.mute = true;
         return true;
       }},
      {"--tear-at", "K", "pull the card out at the K-th command: no answer, connection dropped",
       [](Settings& s, const std::string& v) {
         std::int32_t k = 0;
         if (!ReadNumber(v, 1, INT32_MAX, k)) return false;
         s.tear.atCommand = static_cast<std::size_t>(k);
         return true;
       }},
      {"--tear-after-run", nullptr,
       "at the tear the card runs the command, only its answer is lost",
       [](Settings& s, const std::string&) {
         s.tear.commandRuns = true;
         return true;
       }},
      {"--reinsert-after", "MS", "after a tear put the card back after MS milliseconds",
       [](Settings& s, const std::string& v) {
         std::int32_t ms = 0;
         if (!ReadNumber(v, 0, INT32_MAX, ms)) return false;
         s.tear.reinsertAfter = std::chrono::milliseconds(ms);
         return true;
       }},
      {"--help", nullptr, "show this text",
       [](Settings& s, const std::string&) {
         s.help = true;
         return true;
       }},
  };
  return options;
}

void PrintUsage(std::ostream& out) {
  out << "Usage: rudiv-vcard (--card FILE | --script FILE) [options]\n"
         "       rudiv-vcard --make-card FILE [--profile KIND] [--master-key HEX]\n"
         "A virtual card in the vpcd virtual reader; connected means inserted.\n\n";
  for (const auto& option : Options()) {
    std::string left = std::string(option.name) +
                       (option.argument ? std::string(" ") + option.argument : std::string());
    out << "  " << left << std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') << option.help
        << '\n';
  }
}

bool ParseArguments(int argc, char** argv, Settings& settings, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    const Option* found = nullptr;
    for (const auto& option : Options()) {
      if (name == option.name) found = &option;
    }
    if (found == nullptr) {
      error = "unknown option " + name;
      return false;
    }
    std::string value;
    if (found->argument != nullptr) {
      if (i + 1 >= argc) {
        error = name + " needs " + found->argument;
        return false;
      }
      value = argv[++i];
    }
    if (!found->apply(settings, value)) {
      error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::string error;
  if (!ParseArguments(argc, argv, settings, error)) {
    std::cerr << "rudiv-vcard: " << error << "\n\n";
    PrintUsage(std::cerr);
    return 2;
  }
  if (settings.help) {
    PrintUsage(std::cout);
    return 0;
  }
#ifdef RUDIV_VCARD_HAS_ENGINE
  if (!settings.makeCardPath.empty()) {
    if (!rudiv::vcard::WriteDemoCard(settings.makeCardPath, settings.profile)) {
      std::cerr << "rudiv-vcard: cannot write the card file " << settings.makeCardPath << '\n';
      return 1;
    }
    return 0;
  }
#endif
  if (!settings.makeEngine) {
    std::cerr << "rudiv-vcard: no card given\n\n";
    PrintUsage(std::cerr);
    return 2;
  }
  std::unique_ptr<CardEngine> engine = settings.makeEngine(error);
  if (!engine) {
    std::cerr << "rudiv-vcard: " << error << '\n';
    return 1;
  }
#ifdef RUDIV_VCARD_HAS_ENGINE
  if (settings.tearMoney) {
    auto* card = dynamic_cast<rudiv::vcard::RudivCard*>(engine.get());
    if (card == nullptr) {
      std::cerr << "rudiv-vcard: --tear-money needs --card\n";
      return 2;
    }
    card->ArmTear({0, settings.tearMoneyWhen});
  }
#endif
  // The delay wraps the log: a command is logged when it arrives, not when it is answered.
  std::unique_ptr<CardEngine> slow;
  if (settings.commandDelay.count() > 0) {
    slow = std::make_unique<rudiv::vcard::SlowEngine>(*engine, settings.commandDelay);
  }
  CardEngine& served = slow ? *slow : *engine;
  std::unique_ptr<CardEngine> logged;
  if (!settings.logPath.empty()) {
    logged = std::make_unique<rudiv::vcard::LoggingEngine>(served, settings.logPath);
  }

  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  rudiv::vcard::CardSlot slot(logged ? *logged : served, settings.tear);
  rudiv::vcard::VpcdBridge bridge(slot, settings.bridge);
  bridge.Run(stopRequested);
  slot.Engine().PowerOff();
  return 0;
}
