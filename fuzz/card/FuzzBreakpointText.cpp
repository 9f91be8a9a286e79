// The breakpoint stop's editable texts as an operator may type them: any bytes for the answer
// and the status word. What parses must show again as text that parses to the same value, and
// an answer that does not parse never replaces the card's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "card/Breakpoints.h"

namespace {

class TypedView final : public rudiv::BreakpointView {
 public:
  TypedView(std::string_view response, std::string_view status)
      : response_(response), status_(status) {}

  void ShowArmed(const rudiv::ShortText&) override {}
  // The first stop takes the typed texts; a second one (after an invalid entry) is cancelled.
  bool ShowStop(const rudiv::ShortText&, const rudiv::ShortText&, rudiv::ShortText& responseText,
                rudiv::ShortText& statusWordText) override {
    if (++stops_ > 1) return false;
    responseText = response_;
    statusWordText = status_;
    return true;
  }
  void ShowInvalid(const rudiv::ShortText&) override { invalid_ = true; }
  bool Invalid() const { return invalid_; }

 private:
  std::string response_;
  std::string status_;
  int stops_ = 0;
  bool invalid_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view responseText = input.substr(0, cut);
  const std::string_view statusText =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  rudiv::ShortText bytes = "x";
  const bool bytesOk = rudiv::ParseBreakpointBytes(responseText, bytes);
  if (!bytesOk && !bytes.empty()) __builtin_trap();
  if (bytesOk) {
    if (bytes.size() > rudiv::kShortTextCapacity) __builtin_trap();
    rudiv::ShortText again;
    if (!rudiv::ParseBreakpointBytes(rudiv::BreakpointBytesText(bytes), again) || again != bytes) {
      __builtin_trap();
    }
  }
  std::uint16_t word = 0;
  const bool wordOk = rudiv::ParseBreakpointStatus(statusText, word);
  if (wordOk) {
    std::uint16_t again = 0;
    if (!rudiv::ParseBreakpointStatus(rudiv::BreakpointStatusText(word), again) || again != word) {
      __builtin_trap();
    }
  }

  // The stop itself: the card's answer stands unless both texts are valid.
  TypedView view(responseText, statusText);
  rudiv::TPoints points(&view);
  points.Arm(true);
  points.ReachLabel("FUZZ");
  const rudiv::ShortText card("\x90\x01\x02", 3);
  rudiv::ShortText response = card;
  std::uint16_t statusWord = 0x9000;
  points.StopAtExchange(std::string("\x00\xA4\x00\x00", 4), response, statusWord);
  const bool replaced = bytesOk && wordOk;
  if (replaced ? (response != bytes || statusWord != word || view.Invalid())
               : (response != card || statusWord != 0x9000 || !view.Invalid())) {
    __builtin_trap();
  }
  if (points.IsPending()) __builtin_trap();
  return 0;
}
