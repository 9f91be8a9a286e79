#include "console/ConsoleOptions.h"

#include "common/Paths.h"
#include "common/Texts.h"
#include "receipts/ReceiptFiles.h"

namespace rudiv {

bool ParseConsoleArguments(const std::vector<std::string>& arguments, ConsoleOptions& options,
                           std::string& error) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size()) {
        error = argument + " needs a value";
        return false;
      }
      into = arguments[++i];
      return true;
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--diagnose") {
      options.diagnose = true;
    } else if (argument == "--data") {
      if (!value(options.dataDir)) return false;
    } else if (argument == "--reader") {
      if (!value(options.readerName)) return false;
    } else if (argument == "--lang") {
      if (!value(options.language)) return false;
      if (options.language != "ru" && options.language != "uk") {
        error = "--lang takes ru or uk";
        return false;
      }
    } else if (!argument.empty() && argument[0] == '-') {
      error = "unknown option " + argument;
      return false;
    } else {
      files.push_back(argument);
    }
  }
  // As the window program: one receipt file alone is shown; otherwise the first file is the
  // order and the others are not looked at.
  if (files.size() == 1 && UpperText(ExtOf(files[0])) == UpperText(kReceiptExtension)) {
    options.receiptFile = files[0];
  } else if (!files.empty()) {
    options.orderFile = files[0];
  }
  return true;
}

}  // namespace rudiv
