// The command line of rudiv-console, and receipt-only mode.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "console/ConsoleOptions.h"
#include "console/ReceiptOnly.h"

namespace rudiv {
namespace {

struct ArgumentsCase {
  std::vector<std::string> arguments;
  bool ok;
  std::string order;
  std::string receipt;
};

TEST(ConsoleOptions, FilesNamedOnTheCommandLine) {
  const std::vector<ArgumentsCase> table = {
      {{}, true, "", ""},
      {{"order.rudiv"}, true, "order.rudiv", ""},
      // The browser may add more; the first is the order.
      {{"order.rudiv", "extra", "more"}, true, "order.rudiv", ""},
      {{"--lang", "ru", "a.rudiv", "b.rudiv"}, true, "a.rudiv", ""},
      // A receipt alone is printed, whatever the case of its extension.
      {{"2024-06-01_12-00-00.it$"}, true, "", "2024-06-01_12-00-00.it$"},
      {{"/x/RECEIPT.IT$"}, true, "", "/x/RECEIPT.IT$"},
      {{"--data", "/d", "r.It$"}, true, "", "r.It$"},
      // Not alone: the first file is the order, as with any two files.
      {{"r.it$", "order.rudiv"}, true, "r.it$", ""},
      {{"r.it$x"}, true, "r.it$x", ""},
      {{"--lang", "en"}, false, "", ""},
      {{"--data"}, false, "", ""},
      {{"--bogus"}, false, "", ""},
  };
  for (const ArgumentsCase& c : table) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    ConsoleOptions options;
    std::string error;
    EXPECT_EQ(ParseConsoleArguments(c.arguments, options, error), c.ok) << joined;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << joined;
      continue;
    }
    EXPECT_EQ(options.orderFile, c.order) << joined;
    EXPECT_EQ(options.receiptFile, c.receipt) << joined;
  }
}

TEST(ReceiptOnly, PrintsTheReceiptInUtf8) {
  testing::TempFolder folder;
  ASSERT_TRUE(
      folder.Write("2024-06-01_12-00-00.it$", Utf8ToCp1251("Заказ N7\r\nОперация успешна\r\n")));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(PrintReceiptFile(folder.File("2024-06-01_12-00-00.it$"), out, err), 0);
  EXPECT_EQ(out.str(), "Заказ N7\r\nОперация успешна\r\n");
  EXPECT_EQ(err.str(), "");
}

TEST(ReceiptOnly, AnUnreadableReceiptNamesTheFile) {
  UiRussian = true;
  testing::TempFolder folder;
  ASSERT_TRUE(folder.Write("a.it$", "x"));
  ASSERT_TRUE(folder.Write("empty.it$", ""));
  for (const std::string& path : {folder.File("empty.it$"), folder.File("gone/missing.it$")}) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(PrintReceiptFile(path, out, err), 1) << path;
    EXPECT_NE(err.str().find(path), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace rudiv
