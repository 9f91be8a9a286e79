// rudiv-display-shot DIR [--lang ru|uk]: draws one screen of each kind on the display and the
// instrument panel, and writes each as a PNG file into DIR, to look at the drawing.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "SampleScreens.h"
#include "app/DisplayWidget.h"
#include "app/InstrumentPanelWidget.h"
#include "common/Texts.h"
#include "view/Screens.h"

int main(int argc, char** argv) {
  // The offscreen platform is set only when none is chosen, so the tool runs without a screen and
  // a caller's choice is kept; it must be set before QApplication is built.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: rudiv-display-shot DIR [--lang ru|uk]\n");
    return 2;
  }
  // Russian unless the third argument is exactly uk; the second argument is not checked, so "DIR x
  // uk" also gives Ukrainian.
  rudiv::UiRussian = !(argc >= 4 && std::strcmp(argv[3], "uk") == 0);
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "rudiv-display-shot: cannot make %s\n", argv[1]);
    return 1;
  }
  using namespace rudiv::gui;
  int failed = 0;
  // Every sample is drawn twice, without and with the status line; the second pass adds -status,
  // e.g. a sample named menu gives menu.png and menu-status.png.
  for (bool withStatus : {false, true}) {
    DisplayWidget display;
    display.ShowStatus(withStatus ? samples::Status() : rudiv::StatusLineModel{});
    display.show();
    for (const samples::SampleScreen& sample : samples::AllScreens()) {
      display.ShowScreen(sample.screen, sample.pin, sample.amount);
      const QString name =
          QString::fromStdString(sample.name) + (withStatus ? "-status" : "") + ".png";
      if (!display.grab().save(dir.filePath(name))) ++failed;
    }
  }
  InstrumentPanelWidget panel;
  panel.show();
  const std::pair<const char*, rudiv::TInstrument> panels[] = {
      {"panel-none", samples::Purse(0, false)},
      {"panel-purse", samples::Purse(150000)},
      {"panel-account", [] {
         rudiv::TInstrument record = samples::Check(0);
         record.FromAccount = 1;
         return record;
       }()}};
  for (const auto& [name, record] : panels) {
    panel.ShowPanel(rudiv::ViewShowInstrument(record));
    if (!panel.grab().save(dir.filePath(QString::fromLatin1(name) + ".png"))) ++failed;
  }
  // A failed save is counted rather than stopping, so every file is tried; the exit code is 1 if
  // any save failed.
  return failed == 0 ? 0 : 1;
}
