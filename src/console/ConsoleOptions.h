#pragma once
// The command line of rudiv-console.
#include <string>
#include <vector>

namespace rudiv {

struct ConsoleOptions {
  std::string dataDir;
  std::string readerName;
  std::string language;
  std::string orderFile;
  // A single receipt file (.it$): it is printed and the program ends.
  std::string receiptFile;
  bool help = false;
  // Tell why no reader works (the reader doctor) and end with its exit status.
  bool diagnose = false;
};

// The arguments after the program name. Of the files named, the first is the order; a lone
// file with the receipt extension is a receipt to print. False with a reason for the user.
bool ParseConsoleArguments(const std::vector<std::string>& arguments, ConsoleOptions& options,
                           std::string& error);

}  // namespace rudiv
