#pragma once
// Whether windows may fade in and out, and how long one fade step waits. The machine's loop
// speed is measured once against the steady clock, the first time it is needed (the measure
// takes about 32 ms, which a start with animation off should not pay); a slow machine gets no
// animation.
#include <chrono>

namespace rudiv {

class AnimationTiming {
 public:
  // Measures the loop speed: blocks of 10000 empty iterations per millisecond, the larger of
  // two runs, each timed over one clock interval of at least 16 ms.
  void Calibrate();
  // Sets the loop speed directly (a measured value, or a figure for tests).
  void SetLoopSpeed(double blocksPerMillisecond);

  double LoopSpeed() const {
    Measure();
    return speed_;
  }
  // 456000 / x^2 - 1: 13 or more is too slow for animation.
  double Slowness() const;
  bool AnimationPossible() const { return Slowness() < 13.0; }
  // About (13 - slowness) milliseconds; zero when animation is not possible.
  std::chrono::microseconds StepDelay() const;
  // Waits one animation step.
  void Delay() const;

 private:
  // Calibrates unless a speed was measured or set already.
  void Measure() const;

  mutable double speed_ = 0.0;
  mutable bool measured_ = false;
};

}  // namespace rudiv
