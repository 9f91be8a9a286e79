#pragma once
// The card's dates (3 BCD bytes: years since 1996, month, day), times (2 BCD bytes: hours,
// minutes), currency descriptors (ISO 4217 code in 2 BCD bytes, then the decimal places) and
// money amounts in minor units, and their texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "common/ShortText.h"

namespace rudiv {

// Hryvnia: code 980, two decimal places.
inline constexpr std::string_view kHryvniaCurrency{"\x09\x80\x02", 3};

// True when date a is the same day as b or later. Both are compared as 24-bit big-endian
// numbers; BCD keeps the order. False when either has fewer than 3 bytes.
bool CardDateNotEarlier(std::string_view a, std::string_view b);

// "dd.mm.yyyy": day and month bytes in hexadecimal (a BCD byte shows its digits), the year as
// 1996 plus the first byte's two BCD digits. Empty for fewer than 3 bytes.
std::string CardDateText(std::string_view date);
// "hh:mm" from the two bytes in hexadecimal. Empty for fewer than 2 bytes.
std::string CardTimeText(std::string_view time);

// The amount in minor units with "," before the last e digits when the descriptor has length 3
// and e (its third byte) is 1..4 (100 with e = 2 gives "1,00", 5 gives "0,05"); otherwise the
// plain integer. With addCurrencyWord and the hryvnia descriptor, " грн" (cp1251) follows.
std::string AmountText(std::int32_t amount, std::string_view currency, bool addCurrencyWord);
// AmountText of the first 4 bytes read most significant first; empty for fewer than 4 bytes.
std::string AmountTextBE(std::string_view amount4, std::string_view currency, bool addCurrencyWord);

// The card date of a local date; false (date emptied) unless at is a valid date in 1996..2095.
bool ToCardDate(const LocalDateTime& at, ShortText& date);
// The card time (hours, minutes) of a local time; false (time emptied) unless at is valid.
bool ToCardTime(const LocalDateTime& at, ShortText& time);
// The local date at midnight of a card date; false unless the three bytes are BCD and name a
// real calendar day (at is left alone then).
bool FromCardDate(std::string_view date, LocalDateTime& at);
// Sets hour and minute of at from a card time (second and millisecond 0); false unless both
// bytes are BCD and make a time of day (at is left alone then).
bool FromCardTime(std::string_view time, LocalDateTime& at);

}  // namespace rudiv
