#include "common/Clock.h"

#include <gtest/gtest.h>

namespace rudiv {
namespace {

TEST(ClockTest, AHandedInClockTellsTheTimeAnEmptyOneIsTheSystemClock) {
  const LocalDateTime fixed{2008, 3, 15, 14, 5, 9, 250};
  EXPECT_EQ(ClockNow([&] { return fixed; }), fixed);
  const LocalDateTime now = ClockNow(Clock{});
  EXPECT_NE(now, fixed);
  EXPECT_TRUE(IsValidDateTime(now));
  EXPECT_GE(now.year, 2024);
}

TEST(ClockTest, Validity) {
  const struct {
    LocalDateTime at;
    bool valid;
  } cases[] = {
      {{2008, 2, 29}, true},
      {{2100, 2, 29}, false},
      {{2000, 2, 29}, true},
      {{2005, 4, 31}, false},
      {{2005, 0, 1}, false},
      {{2005, 1, 0}, false},
      {{2005, 13, 1}, false},
      {{2005, 1, 1, 23, 59, 59, 999}, true},
      {{2005, 1, 1, 24, 0, 0, 0}, false},
      {{2005, 1, 1, 0, 60, 0, 0}, false},
      {{2005, 1, 1, 0, 0, 0, 1000}, false},
      {{2005, 1, 1, -1, 0, 0, 0}, false},
      {{0, 1, 1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDateTime(c.at), c.valid)
        << c.at.year << "-" << c.at.month << "-" << c.at.day << " " << c.at.hour;
  }
}

TEST(ClockTest, MillisecondsRoundTripAndDifferences) {
  const LocalDateTime samples[] = {
      {1970, 1, 1},
      {1969, 12, 31, 23, 59, 59, 999},
      {1996, 1, 1},
      {2008, 2, 29, 12, 30, 15, 5},
      {2095, 12, 31, 23, 59, 59, 999},
  };
  for (const auto& at : samples) {
    EXPECT_EQ(LocalDateTimeFromMilliseconds(LocalMilliseconds(at)), at) << at.year;
  }
  EXPECT_EQ(LocalMilliseconds({1970, 1, 1}), 0);
  EXPECT_EQ(LocalMilliseconds({1969, 12, 31, 23, 59, 59, 999}), -1);
  // Across a leap day and a year end.
  EXPECT_EQ(LocalMilliseconds({2008, 3, 1}) - LocalMilliseconds({2008, 2, 28}), 2 * 86400000LL);
  EXPECT_EQ(LocalMilliseconds({2009, 1, 1}) - LocalMilliseconds({2008, 1, 1}), 366 * 86400000LL);
}

}  // namespace
}  // namespace rudiv
