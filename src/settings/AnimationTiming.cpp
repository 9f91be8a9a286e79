/*
 * Measures how many blocks of 10000 empty iterations the machine runs per millisecond. That speed
 * decides whether fades run and how long each step sleeps. The measure runs lazily on the first
 * query, through the mutable fields. Calibrate forces a new measure, while SetLoopSpeed skips it.
 * Slowness, AnimationPossible, StepDelay and Delay all derive from the one stored speed.
 */
#include "settings/AnimationTiming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace rudiv {

namespace {

using Clock = std::chrono::steady_clock;

// The measuring interval stands in for the system tick the loop used to be timed against.
constexpr auto kInterval = std::chrono::milliseconds(16);

// One block of 10000 empty iterations that the optimiser must keep.
void RunBlock() {
  for (int i = 0; i < 10000; ++i) {
    // The empty asm takes i as an input, so the optimiser cannot remove the loop.
    asm volatile("" : : "r"(i));
  }
}

struct Run {
  long blocks = 0;
  double milliseconds = 0.0;
};

Run CountBlocks() {
  Run run;
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  while (now - start < kInterval) {
    RunBlock();
    ++run.blocks;
    now = Clock::now();
  }
  run.milliseconds = std::chrono::duration<double, std::milli>(now - start).count();
  return run;
}

double MeasuredSpeed() {
  const Run first = CountBlocks();
  const Run second = CountBlocks();
  // The shortest time and the largest count each favour the faster run, so a preemption in either
  // run counts less.
  const double h = std::min(first.milliseconds, second.milliseconds);
  const long count = std::max(first.blocks, second.blocks);
  return h > 0.0 ? static_cast<double>(count) / h : 0.0;
}

double UsableSpeed(double blocksPerMillisecond) {
  // NaN, infinity or a non-positive speed becomes 0, which Slowness turns into infinity, so there
  // is no animation.
  return std::isfinite(blocksPerMillisecond) && blocksPerMillisecond > 0.0 ? blocksPerMillisecond
                                                                           : 0.0;
}

}  // namespace

void AnimationTiming::Measure() const {
  if (measured_) return;
  speed_ = UsableSpeed(MeasuredSpeed());
  measured_ = true;
}

void AnimationTiming::Calibrate() {
  measured_ = false;
  Measure();
}

void AnimationTiming::SetLoopSpeed(double blocksPerMillisecond) {
  speed_ = UsableSpeed(blocksPerMillisecond);
  measured_ = true;
}

double AnimationTiming::Slowness() const {
  Measure();
  if (speed_ <= 0.0) return std::numeric_limits<double>::infinity();
  // E.g. speed 200 gives 456000/40000 - 1 = 10.4, which allows animation; speed 180 gives about
  // 13.07, which is too slow.
  return 456000.0 / (speed_ * speed_) - 1.0;
}

std::chrono::microseconds AnimationTiming::StepDelay() const {
  if (!AnimationPossible()) return std::chrono::microseconds(0);
  // E.g. slowness 10.4 gives lround(2.6 * 1000) = 2600 microseconds.
  return std::chrono::microseconds(std::lround((13.0 - Slowness()) * 1000.0));
}

void AnimationTiming::Delay() const {
  std::this_thread::sleep_for(StepDelay());
}

}  // namespace rudiv
