#include "common/CardDates.h"

#include <gtest/gtest.h>

#include <string>

namespace rudiv {
namespace {

const std::string kHryvnia(kHryvniaCurrency);
const std::string kGrn = " \xE3\xF0\xED";  // " грн" in cp1251

TEST(CardDateTextTest, Examples) {
  EXPECT_EQ(CardDateText(std::string("\x09\x12\x31", 3)), "31.12.2005");
  EXPECT_EQ(CardDateText(std::string("\x00\x01\x01", 3)), "01.01.1996");
  EXPECT_EQ(CardDateText(std::string("\x99\x12\x31", 3)), "31.12.2095");
  EXPECT_EQ(CardDateText(std::string("\x09\x12", 2)), "");
  EXPECT_EQ(CardTimeText(std::string("\x09\x05", 2)), "09:05");
  EXPECT_EQ(CardTimeText(std::string("\x23\x59", 2)), "23:59");
  EXPECT_EQ(CardTimeText(std::string("\x09", 1)), "");
}

TEST(CardDateNotEarlierTest, ComparesWholeDate) {
  const struct {
    std::string a, b;
    bool notEarlier;
  } cases[] = {
      {std::string("\x09\x12\x31", 3), std::string("\x09\x12\x31", 3), true},
      {std::string("\x10\x01\x01", 3), std::string("\x09\x12\x31", 3), true},
      {std::string("\x09\x12\x30", 3), std::string("\x09\x12\x31", 3), false},
      {std::string("\x09\x02\x01", 3), std::string("\x09\x01\x31", 3), true},
      {std::string("\x95\x01\x01", 3), std::string("\x09\x01\x01", 3), true},  // BCD byte > 0x7f
      {std::string("\x09\x12", 2), std::string("\x09\x12\x31", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CardDateNotEarlier(c.a, c.b), c.notEarlier) << CardDateText(c.a);
  }
}

TEST(AmountTextTest, Table) {
  const struct {
    std::int32_t amount;
    std::string currency;
    bool word;
    std::string text;
  } cases[] = {
      {12345, kHryvnia, true, "123,45" + kGrn},
      {12345, kHryvnia, false, "123,45"},
      {12345, "", true, "12345"},
      {0, kHryvnia, false, "0,00"},
      {5, kHryvnia, false, "0,05"},
      {100, kHryvnia, false, "1,00"},
      {-12345, kHryvnia, false, "-123,45"},
      {-5, kHryvnia, false, "-0,05"},
      {-50, kHryvnia, true, "-0,50" + kGrn},
      {INT32_MIN, kHryvnia, false, "-21474836,48"},
      {7, std::string("\x08\x40\x01", 3), false, "0,7"},
      {7, std::string("\x08\x40\x04", 3), false, "0,0007"},
      {7, std::string("\x08\x40\x00", 3), false, "7"},
      {7, std::string("\x08\x40\x05", 3), false, "7"},
      {7, std::string("\x09\x80\x02\x00", 4), true, "7"},   // wrong length: plain, no word
      {150, std::string("\x08\x40\x02", 3), true, "1,50"},  // word only for hryvnia
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountText(c.amount, c.currency, c.word), c.text) << c.amount;
  }
}

TEST(AmountTextTest, BigEndianBytes) {
  EXPECT_EQ(AmountTextBE(std::string("\x00\x00\x30\x39", 4), kHryvnia, true), "123,45" + kGrn);
  EXPECT_EQ(AmountTextBE(std::string("\xff\xff\xff\xfb", 4), kHryvnia, false), "-0,05");
  EXPECT_EQ(AmountTextBE(std::string("\x00\x30\x39", 3), kHryvnia, false), "");
}

TEST(CardDateConversionTest, LocalToCardAndBack) {
  const struct {
    LocalDateTime at;
    std::string date, time;
  } cases[] = {
      {{2005, 12, 31, 9, 5, 7, 1}, std::string("\x09\x12\x31", 3), std::string("\x09\x05", 2)},
      {{1996, 1, 1, 0, 0, 0, 0}, std::string("\x00\x01\x01", 3), std::string("\x00\x00", 2)},
      {{2095, 2, 28, 23, 59, 59, 999}, std::string("\x99\x02\x28", 3), std::string("\x23\x59", 2)},
  };
  for (const auto& c : cases) {
    ShortText date, time;
    ASSERT_TRUE(ToCardDate(c.at, date));
    ASSERT_TRUE(ToCardTime(c.at, time));
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);

    LocalDateTime back{1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(FromCardDate(date, back));
    ASSERT_TRUE(FromCardTime(time, back));
    EXPECT_EQ(back, (LocalDateTime{c.at.year, c.at.month, c.at.day, c.at.hour, c.at.minute, 0, 0}));
  }
}

TEST(CardDateConversionTest, RejectsWhatACardDateCannotHold) {
  ShortText date = "x";
  EXPECT_FALSE(ToCardDate({1995, 12, 31}, date));
  EXPECT_EQ(date, "");
  EXPECT_FALSE(ToCardDate({2096, 1, 1}, date));
  EXPECT_FALSE(ToCardDate({2005, 2, 30}, date));
  ShortText time;
  EXPECT_FALSE(ToCardTime({2005, 1, 1, 24, 0}, time));
}

TEST(CardDateConversionTest, RejectsBadCardBytes) {
  const std::string dates[] = {
      std::string("\x09\x02\x30", 3),  // 30 February
      std::string("\x09\x13\x01", 3),  // month 13
      std::string("\x09\x00\x01", 3),  // month 0
      std::string("\x09\x01\x00", 3),  // day 0
      std::string("\x0a\x01\x01", 3),  // not BCD
      std::string("\x09\x1a\x01", 3),  // not BCD
      std::string("\x09\x01", 2),
  };
  for (const auto& d : dates) {
    LocalDateTime at{2000, 1, 1};
    EXPECT_FALSE(FromCardDate(d, at)) << CardDateText(d);
    EXPECT_EQ(at, (LocalDateTime{2000, 1, 1})) << CardDateText(d);
  }
  LocalDateTime leap;
  EXPECT_TRUE(FromCardDate(std::string("\x08\x02\x29", 3), leap));   // 29.02.2004
  EXPECT_FALSE(FromCardDate(std::string("\x09\x02\x29", 3), leap));  // 2005 is no leap year

  const std::string times[] = {std::string("\x24\x00", 2), std::string("\x23\x60", 2),
                               std::string("\x0a\x00", 2), std::string("\x12", 1)};
  for (const auto& t : times) {
    LocalDateTime at{2000, 1, 1, 5, 6, 7};
    EXPECT_FALSE(FromCardTime(t, at)) << CardTimeText(t);
    EXPECT_EQ(at, (LocalDateTime{2000, 1, 1, 5, 6, 7}));
  }
}

}  // namespace
}  // namespace rudiv
