#include "card/Breakpoints.h"

#include <algorithm>
#include <string>

#include "common/Cp1251.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

void TPoints::Arm(bool on) {
  armed_ = on;
  if (!on) pending_ = false;
  if (on && view_ != nullptr) view_->ShowArmed(Utf8ToCp1251("Активизированы точки останова!"));
}

bool TPoints::ReachLabel(std::string_view label) {
  label_ = CutShortText(label);
  pending_ = armed_;
  return armed_;
}

void TPoints::StopAtExchange(const ShortText& command, ShortText& response,
                             std::uint16_t& statusWord) {
  if (!pending_) return;
  pending_ = false;
  if (view_ == nullptr) return;

  const ShortText caption = CutShortText(Utf8ToCp1251("Точка останова: ") + label_);
  const ShortText commandText = BreakpointBytesText(command);
  ShortText responseText = BreakpointBytesText(response);
  ShortText statusText = BreakpointStatusText(statusWord);
  for (;;) {
    if (!view_->ShowStop(caption, commandText, responseText, statusText)) return;
    ShortText bytes;
    std::uint16_t word = 0;
    if (ParseBreakpointBytes(responseText, bytes) && ParseBreakpointStatus(statusText, word)) {
      response = bytes;
      statusWord = word;
      return;
    }
    view_->ShowInvalid(Utf8ToCp1251("Данные введены неправильно"));
  }
}

ShortText BreakpointBytesText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) text += UpperText(ByteToHex(static_cast<std::uint8_t>(c))) + ' ';
  return text;
}

ShortText BreakpointStatusText(std::uint16_t statusWord) {
  return "0x" + UpperText(WordToHex(statusWord));
}

bool ParseBreakpointBytes(std::string_view text, ShortText& bytes) {
  std::string digits(text);
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  if (!ParseHex(digits, bytes)) return false;
  if (bytes.size() > kShortTextCapacity) {
    bytes.clear();
    return false;
  }
  return true;
}

bool ParseBreakpointStatus(std::string_view text, std::uint16_t& statusWord) {
  return TextToWord(text, statusWord);
}

}  // namespace rudiv
