#pragma once
// Operation records for receipt tests, built byte by byte at the record's offsets.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "card/CardRecords.h"
#include "common/Cp1251.h"

namespace rudiv::testing {

class RecordBuilder {
 public:
  RecordBuilder& Set(std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) image_[offset++] = static_cast<char>(b);
    return *this;
  }
  RecordBuilder& Header(std::string_view utf8) {
    header_ = Utf8ToCp1251(utf8);
    return *this;
  }
  RecordBuilder& Footer(std::string_view utf8) {
    footer_ = Utf8ToCp1251(utf8);
    return *this;
  }
  OperationRecord Build() const {
    OperationRecord record;
    RecordFromImage(record.Check, image_);
    record.HeaderText = header_;
    record.FooterText = footer_;
    return record;
  }
  std::string& Image() { return image_; }

 private:
  std::string image_ = std::string(kOperationCheckSize, '\0');
  std::string header_;
  std::string footer_;
};

// A payment from the card with every field present: card 5900010000000000012, 15.03.2008
// 14:05, purse, 123,45 грн, terminal 007-00012345, receipt 13, collection 42; the data block
// bytes are their own offsets, the replacement bytes A0..A7.
inline RecordBuilder FullCardPayment() {
  RecordBuilder b;
  b.Header("Магазин \"Ромашка\"\r\nКиев\r\n").Footer("Спасибо за покупку!\r\n");
  b.Set(8, {1}).Set(10, {9});
  b.Set(18, {1}).Set(19, {0, 0, 0, 0, 0, 1}).Set(25, {0, 0, 1, 0}).Set(106, {2, 0, 0, 1});
  b.Set(33, {1}).Set(34, {0x12, 0x03, 0x15}).Set(37, {0x14, 0x05});
  b.Set(39, {1}).Set(40, {0x00});
  b.Set(42, {1}).Set(43, {0, 0, 0x30, 0x39}).Set(47, {3, 0x09, 0x80, 0x02});
  b.Set(64, {1}).Set(65, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
  b.Set(73, {1}).Set(82, {7, 0, 0x30, 0x39}).Set(86, {0, 42}).Set(88, {13, 0});
  b.Set(90, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
  for (std::size_t i = 110; i < 184; ++i) b.Image()[i] = static_cast<char>(i);
  return b;
}

// Lines of a cp1251 text with CR LF line ends, as UTF-8.
inline std::vector<std::string> Utf8Lines(std::string_view cp1251) {
  const std::string text = Cp1251ToUtf8(cp1251);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace rudiv::testing
