#pragma once
// What a figure program prints for bench/run: ours against the bare baseline, both timed in turn
// in the same run, medians of many rounds so that other work on the machine evens out.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace rudiv::bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Microseconds of one call.
inline double TimeOnce(const std::function<void()>& job) {
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Medians {
  double ours = 0;  // microseconds
  double base = 0;
};

// Runs baseline and ours alternately, rounds times each after a few unmeasured rounds; each
// sample is the time of batch calls divided by batch.
inline Medians Interleaved(int rounds, const std::function<void()>& ours,
                           const std::function<void()>& base, int batch = 1, int warmup = 3) {
  auto timeBatch = [batch](const std::function<void()>& job) {
    return TimeOnce([&] {
             for (int i = 0; i < batch; ++i) job();
           }) /
           batch;
  };
  for (int i = 0; i < warmup; ++i) {
    base();
    ours();
  }
  std::vector<double> oursTimes;
  std::vector<double> baseTimes;
  for (int i = 0; i < rounds; ++i) {
    baseTimes.push_back(timeBatch(base));
    oursTimes.push_back(timeBatch(ours));
  }
  return Medians{Median(oursTimes), Median(baseTimes)};
}

// One row of the table: "FIGURE", name, ours and baseline in microseconds, the goal ratio and
// the time allowed on top of it (microseconds).
inline void PrintFigure(const std::string& name, const Medians& m, double goal,
                        double allowanceUs = 0) {
  std::printf("FIGURE\t%s\t%.1f\t%.1f\t%.2f\t%.0f\n", name.c_str(), m.ours, m.base, goal,
              allowanceUs);
  std::fflush(stdout);
}

// A line printed under the table as it is.
inline void PrintNote(const std::string& text) {
  std::printf("NOTE\t%s\n", text.c_str());
  std::fflush(stdout);
}

// The exponent k of time ~ n^k by least squares over log n and log time, and the nearest of the
// usual classes.
inline std::string FittedComplexity(const std::vector<double>& n, const std::vector<double>& t) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double count = static_cast<double>(n.size());
  for (std::size_t i = 0; i < n.size(); ++i) {
    const double x = std::log(n[i]);
    const double y = std::log(t[i]);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double k = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  // Among O(1), O(n), O(n log n), O(n^2): the one whose ratio time / f(n) varies least.
  struct Class {
    const char* name;
    std::function<double(double)> f;
  };
  const std::vector<Class> classes = {{"O(1)", [](double) { return 1.0; }},
                                      {"O(n)", [](double x) { return x; }},
                                      {"O(n log n)", [](double x) { return x * std::log(x); }},
                                      {"O(n^2)", [](double x) { return x * x; }}};
  const char* best = "";
  double bestSpread = 1e300;
  for (const Class& c : classes) {
    std::vector<double> logs;
    for (std::size_t i = 0; i < n.size(); ++i) logs.push_back(std::log(t[i] / c.f(n[i])));
    const auto [lo, hi] = std::minmax_element(logs.begin(), logs.end());
    if (*hi - *lo < bestSpread) {
      bestSpread = *hi - *lo;
      best = c.name;
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "%s (time ~ n^%.2f)", best, k);
  return text;
}

}  // namespace rudiv::bench
