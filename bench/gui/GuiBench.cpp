// gui_bench: the window's cold start to its first painted frame and its peak resident memory,
// each against a bare Qt window built the same way, and the paint time of the fullest screen
// (a journal page) against one frame at 60 Hz. Prints the figures and the ratios.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SampleScreens.h"
#include "app/DisplayWidget.h"

extern char** environ;

namespace {

struct Run {
  double ms = 0;
  long maxRssKb = 0;
  bool ok = false;
};

// One start of a program to its end; the time and the peak resident memory of the child.
Run StartOnce(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.maxRssKb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string data =
      (std::filesystem::temp_directory_path() / ("rudiv-gui-bench-" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(data);
  // A display session of its own: no running window takes the start over.
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "DISPLAY=:rudiv-bench-" + std::to_string(getpid())};
  const std::vector<std::string> terminal = {RUDIV_TERMINAL_PATH, "--data", data,
                                             "--quit-after-first-frame"};
  const std::vector<std::string> bare = {RUDIV_BARE_WINDOW_PATH};
  const std::vector<std::string> oneLine = {RUDIV_BARE_WINDOW_PATH, "--one-line"};

  std::vector<double> terminalMs, bareMs, oneLineMs;
  long terminalRss = 0, bareRss = 0;
  StartOnce(terminal, env);  // warms the file cache for all three
  StartOnce(bare, env);
  StartOnce(oneLine, env);
  for (int i = 0; i < runs; ++i) {
    const Run t = StartOnce(terminal, env);
    const Run b = StartOnce(bare, env);
    const Run o = StartOnce(oneLine, env);
    if (!t.ok || !b.ok || !o.ok) {
      std::fprintf(stderr, "gui_bench: a start failed (terminal %d, bare %d, one line %d)\n", t.ok,
                   b.ok, o.ok);
      return 1;
    }
    terminalMs.push_back(t.ms);
    bareMs.push_back(b.ms);
    oneLineMs.push_back(o.ms);
    terminalRss = std::max(terminalRss, t.maxRssKb);
    bareRss = std::max(bareRss, b.maxRssKb);
  }
  std::filesystem::remove_all(data);
  const double tMs = Median(terminalMs);
  const double bMs = Median(bareMs);
  std::printf(
      "cold start to first frame (median of %d): rudiv-terminal %.1f ms, bare window %.1f ms, "
      "ratio %.2f (goal <= 1.30)\n",
      runs, tMs, bMs, tMs / bMs);
  const double oMs = Median(oneLineMs);
  std::printf("against a window of one line in the interface font only: %.1f ms, ratio %.2f\n", oMs,
              tMs / oMs);
  std::printf(
      "peak resident memory: rudiv-terminal %ld KiB, bare window %ld KiB, ratio %.2f "
      "(goal <= 1.30)\n",
      terminalRss, bareRss, static_cast<double>(terminalRss) / bareRss);

  QApplication app(argc, argv);
  rudiv::gui::DisplayWidget display;
  display.ShowScreen(rudiv::gui::samples::JournalScreen(), {}, {});
  display.ShowStatus(rudiv::gui::samples::Status());
  display.show();
  QImage image(display.size(), QImage::Format_ARGB32_Premultiplied);
  const int paints = 300;
  display.render(&image);  // fonts and layout once
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < paints; ++i) {
    QPainter painter(&image);
    display.render(&painter);
  }
  const double paintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6 / paints;
  std::printf("paint of a journal page: %.3f ms, %.1f%% of one 60 Hz frame (16.7 ms)\n", paintMs,
              paintMs / (1000.0 / 60.0) * 100.0);
  return 0;
}
