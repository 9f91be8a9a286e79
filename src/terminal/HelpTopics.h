#pragma once
// Which help topic belongs to a screen state, the topics of the help menu, and how a topic path
// finds its page in a help file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Texts.h"

namespace rudiv {

// A help topic: the caption of its menu item and its path inside a help file. An empty path is
// no topic.
struct HelpTopic {
  BilingualText caption;
  std::string path;

  bool Empty() const { return path.empty(); }
};

// Topics of the help menu's general items, and the settings dialog's help button (Settings).
inline constexpr std::string_view kHelpCommon = "AllInfo/InternetTerminal.html";
inline constexpr std::string_view kHelpSettings = "AllInfo/WorkTerm.html";
inline constexpr std::string_view kHelpOffline = "Offline/Off_Line.html";
inline constexpr std::string_view kHelpOperations = "Functions/On_Line.html";
inline constexpr std::string_view kHelpErrors = "Error/KindEr.html";

// The topic of the current screen: the instrument tables, the operation menu, the card
// information, parameters, journals, limits, PIN change and the payment confirmation have one;
// every other state (the card watch, messages, server search, amount and PIN entry) none.
HelpTopic HelpTopicForState(std::uint8_t screenState);

// Every topic path the program can open, each once, in the spelling it asks for.
std::vector<std::string> AllHelpTopics();

// The page among pages that topic names. Paths are compared without regard to letter case, as
// the topics were always written in mixed spellings ("Offline/", "OffLine/"); an exact match
// wins. Empty when no page fits.
std::string ResolveHelpTopic(std::string_view topic, const std::vector<std::string>& pages);

}  // namespace rudiv
