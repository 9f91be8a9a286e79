#include "common/Version.h"

#include <gtest/gtest.h>

#include <string>

namespace rudiv {
namespace {

TEST(VersionTest, OwnExecutableHasFourPartVersion) {
  const std::string self = ProgramPath();
  ASSERT_FALSE(self.empty());
  const std::string version = FileVersionText(self);
  EXPECT_TRUE(::testing::internal::RE::FullMatch(version, "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))
      << version;
  EXPECT_EQ(version.rfind(RUDIV_VERSION, 0), 0u) << version;
}

TEST(VersionTest, OtherPathsHaveNone) {
  const std::string self = ProgramPath();
  const std::string others[] = {"", "/bin/sh", self + ".missing", "/", self + std::string(1, '\0')};
  for (const auto& path : others) {
    EXPECT_EQ(FileVersionText(path), "") << path;
  }
}

}  // namespace
}  // namespace rudiv
