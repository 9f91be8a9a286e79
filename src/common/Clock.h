#pragma once
// The one source of "now", and plain local date-time arithmetic (no time zones: the card and
// the receipts speak local time only).
#include <compare>
#include <cstdint>
#include <functional>

namespace rudiv {

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  auto operator<=>(const LocalDateTime&) const = default;
};

// Where "now" comes from. Empty means the system clock; tests hand in their own.
using Clock = std::function<LocalDateTime()>;

// The local date and time of clock, or of the system clock when clock is empty.
LocalDateTime ClockNow(const Clock& clock);

// A real calendar date (Gregorian, years 1..9999) and a time of 00:00:00.000..23:59:59.999.
bool IsValidDateTime(const LocalDateTime& at);

// Milliseconds from 1970-01-01 00:00 to at, both taken as the same local calendar; differences
// of two such values are exact for any two valid date-times.
std::int64_t LocalMilliseconds(const LocalDateTime& at);
LocalDateTime LocalDateTimeFromMilliseconds(std::int64_t milliseconds);

}  // namespace rudiv
