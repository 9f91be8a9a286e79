#include "common/Paths.h"

#include <gtest/gtest.h>

namespace rudiv {
namespace {

TEST(SplitPathTest, Table) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"/home/u/Receipts/0001.it$", "/home/u/Receipts/", "0001", ".it$"},
      {"/my.dir/file", "/", "my", ".dir/file"},  // the dot search runs through separators
      {"name", "", "name", ""},
      {"/home/u/", "/home/u/", "", ""},
      {"archive.tar.gz", "", "archive.tar", ".gz"},
      {".rudiv", "", "", ".rudiv"},
      {"/opt/app/rudiv-terminal", "/opt/app/", "rudiv-terminal", ""},
      {"", "", "", ""},
      {"/", "/", "", ""},
      {"dir/name.", "dir/", "name", "."},
  };
  for (const auto& c : cases) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
    EXPECT_EQ(DirOf(c.path), c.directory) << c.path;
    EXPECT_EQ(ExtOf(c.path), c.extension) << c.path;
    EXPECT_EQ(FileNameOf(c.path), std::string(c.name) + c.extension) << c.path;
    EXPECT_EQ(PathWithoutExt(c.path), std::string(c.directory) + c.name) << c.path;
  }
}

}  // namespace
}  // namespace rudiv
