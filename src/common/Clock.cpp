#include "common/Clock.h"

#include <chrono>
#include <ctime>

namespace rudiv {
namespace {

LocalDateTime SystemNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
}

std::chrono::year_month_day DateOf(const LocalDateTime& at) {
  return {std::chrono::year{at.year}, std::chrono::month{static_cast<unsigned>(at.month)},
          std::chrono::day{static_cast<unsigned>(at.day)}};
}

}  // namespace

LocalDateTime ClockNow(const Clock& clock) {
  return clock ? clock() : SystemNow();
}

bool IsValidDateTime(const LocalDateTime& at) {
  if (at.year < 1 || at.year > 9999 || at.month < 1 || at.month > 12 || at.day < 1 || at.day > 31) {
    return false;
  }
  return DateOf(at).ok() && at.hour >= 0 && at.hour < 24 && at.minute >= 0 && at.minute < 60 &&
         at.second >= 0 && at.second < 60 && at.millisecond >= 0 && at.millisecond < 1000;
}

std::int64_t LocalMilliseconds(const LocalDateTime& at) {
  std::int64_t days = std::chrono::sys_days{DateOf(at)}.time_since_epoch().count();
  return (((days * 24 + at.hour) * 60 + at.minute) * 60 + at.second) * 1000 + at.millisecond;
}

LocalDateTime LocalDateTimeFromMilliseconds(std::int64_t milliseconds) {
  std::int64_t days = milliseconds / 86400000;
  std::int64_t rest = milliseconds % 86400000;
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  LocalDateTime at;
  at.year = static_cast<int>(date.year());
  at.month = static_cast<int>(static_cast<unsigned>(date.month()));
  at.day = static_cast<int>(static_cast<unsigned>(date.day()));
  at.hour = static_cast<int>(rest / 3600000);
  at.minute = static_cast<int>(rest / 60000 % 60);
  at.second = static_cast<int>(rest / 1000 % 60);
  at.millisecond = static_cast<int>(rest % 1000);
  return at;
}

}  // namespace rudiv
