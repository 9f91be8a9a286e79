#include "common/CardDates.h"

#include "common/Bytes.h"
#include "common/Numbers.h"

namespace rudiv {
namespace {

constexpr int kCardEpochYear = 1996;

std::uint8_t ByteAt(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

// The two BCD digits of a byte as a number, or -1 when either nibble is not a digit.
int BcdValue(std::uint8_t b) {
  int high = b >> 4;
  int low = b & 0x0F;
  return high > 9 || low > 9 ? -1 : high * 10 + low;
}

char ToBcd(int value) {
  return static_cast<char>(((value / 10) << 4) | (value % 10));
}

}  // namespace

bool CardDateNotEarlier(std::string_view a, std::string_view b) {
  if (a.size() < 3 || b.size() < 3) return false;
  return CompareBytes(a.data(), b.data(), 3) >= 0;
}

std::string CardDateText(std::string_view date) {
  if (date.size() < 3) return {};
  // The year byte is read digit by digit even when a nibble is not BCD, so the text stays
  // four digits for any byte a card may send.
  std::uint8_t y = ByteAt(date, 0);
  int year = kCardEpochYear + (y >> 4) * 10 + (y & 0x0F);
  return ByteToHex(ByteAt(date, 2)) + "." + ByteToHex(ByteAt(date, 1)) + "." + IntToText(year);
}

std::string CardTimeText(std::string_view time) {
  if (time.size() < 2) return {};
  return ByteToHex(ByteAt(time, 0)) + ":" + ByteToHex(ByteAt(time, 1));
}

std::string AmountText(std::int32_t amount, std::string_view currency, bool addCurrencyWord) {
  std::string s = IntToText(amount);
  if (currency.size() == 3) {
    std::size_t places = ByteAt(currency, 2);
    if (places >= 1 && places <= 4) {
      // Only the digits are padded and split; the sign stays in front ("-0,05", not "0,-5").
      bool negative = amount < 0;
      std::string digits = negative ? s.substr(1) : s;
      if (places >= digits.size()) digits.insert(0, places - digits.size() + 1, '0');
      digits.insert(digits.size() - places, ",");
      s = negative ? "-" + digits : digits;
    }
  }
  if (addCurrencyWord && currency == kHryvniaCurrency) s += " \xE3\xF0\xED";  // " грн"
  return s;
}

std::string AmountTextBE(std::string_view amount4, std::string_view currency,
                         bool addCurrencyWord) {
  if (amount4.size() < 4) return {};
  return AmountText(static_cast<std::int32_t>(ReadBigEndian32(amount4.data())), currency,
                    addCurrencyWord);
}

bool ToCardDate(const LocalDateTime& at, ShortText& date) {
  date.clear();
  if (!IsValidDateTime(at) || at.year < kCardEpochYear || at.year > kCardEpochYear + 99) {
    return false;
  }
  date = {ToBcd(at.year - kCardEpochYear), ToBcd(at.month), ToBcd(at.day)};
  return true;
}

bool ToCardTime(const LocalDateTime& at, ShortText& time) {
  time.clear();
  if (!IsValidDateTime(at)) return false;
  time = {ToBcd(at.hour), ToBcd(at.minute)};
  return true;
}

bool FromCardDate(std::string_view date, LocalDateTime& at) {
  if (date.size() < 3) return false;
  int years = BcdValue(ByteAt(date, 0));
  int month = BcdValue(ByteAt(date, 1));
  int day = BcdValue(ByteAt(date, 2));
  if (years < 0 || month < 0 || day < 0) return false;
  LocalDateTime result{kCardEpochYear + years, month, day, 0, 0, 0, 0};
  if (!IsValidDateTime(result)) return false;
  at = result;
  return true;
}

bool FromCardTime(std::string_view time, LocalDateTime& at) {
  if (time.size() < 2) return false;
  int hour = BcdValue(ByteAt(time, 0));
  int minute = BcdValue(ByteAt(time, 1));
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  at.hour = hour;
  at.minute = minute;
  at.second = 0;
  at.millisecond = 0;
  return true;
}

}  // namespace rudiv
