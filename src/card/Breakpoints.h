#pragma once
// Breakpoints on the labelled card commands: an operator may stop after the card answered, look
// at the command and the answer, and replace the answer and its status word. The logic lives
// here; showing the stop and waiting for the operator is the job of a BreakpointView (the Qt
// dialog, or a test double).
#include <cstdint>
#include <string_view>

#include "common/ShortText.h"

namespace rudiv {

// What the card commands call. The default is NullBreakpointHook: nothing ever stops.
class BreakpointHook {
 public:
  virtual ~BreakpointHook() = default;
  // A labelled command is about to be sent; true when it will stop.
  virtual bool ReachLabel(std::string_view label) = 0;
  // The next exchange stops.
  virtual bool IsPending() const = 0;
  // Called after the card answered while a stop is pending; may replace both.
  virtual void StopAtExchange(const ShortText& command, ShortText& response,
                              std::uint16_t& statusWord) = 0;
};

class NullBreakpointHook final : public BreakpointHook {
 public:
  bool ReachLabel(std::string_view) override { return false; }
  bool IsPending() const override { return false; }
  void StopAtExchange(const ShortText&, ShortText&, std::uint16_t&) override {}
};

// The interactive side of a stop.
class BreakpointView {
 public:
  virtual ~BreakpointView() = default;
  // Information box with OK.
  virtual void ShowArmed(const ShortText& message) = 0;
  // Shows the stop modally. The response and status word texts are editable and keep what the
  // operator typed. True on OK, false on Cancel or close.
  virtual bool ShowStop(const ShortText& caption, const ShortText& commandText,
                        ShortText& responseText, ShortText& statusWordText) = 0;
  // Error box with OK; the stop is shown again afterwards.
  virtual void ShowInvalid(const ShortText& message) = 0;
};

class TPoints final : public BreakpointHook {
 public:
  explicit TPoints(BreakpointView* view = nullptr) : view_(view) {}

  void SetView(BreakpointView* view) { view_ = view; }

  // Switches breakpoints on or off; switching on tells the operator.
  void Arm(bool on);
  bool Armed() const { return armed_; }
  const ShortText& Label() const { return label_; }

  bool ReachLabel(std::string_view label) override;
  bool IsPending() const override { return pending_; }
  // One stop per label. Without a view the card's answer stands.
  void StopAtExchange(const ShortText& command, ShortText& response,
                      std::uint16_t& statusWord) override;

 private:
  BreakpointView* view_;
  bool armed_ = false;
  bool pending_ = false;
  ShortText label_;
};

// Each byte as two upper-case hexadecimal digits and a blank: "00 A4 04 00 01 01 ".
ShortText BreakpointBytesText(std::string_view bytes);
// "0x" and four upper-case hexadecimal digits.
ShortText BreakpointStatusText(std::uint16_t statusWord);
// Blanks are dropped, the rest must be pairs of hexadecimal digits (an empty text is no data).
// At most 255 bytes fit a response. False leaves bytes empty.
bool ParseBreakpointBytes(std::string_view text, ShortText& bytes);
// A number 0..65535 in any form TextToWord reads ("0x6A82", "6A82h", "36866").
bool ParseBreakpointStatus(std::string_view text, std::uint16_t& statusWord);

}  // namespace rudiv
