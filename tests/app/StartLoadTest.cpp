// What the window's start loads: the libraries and plugins that only a later action needs
// (printing, help, secrets, the server link, pictures in other formats) stay out of it, as the
// dynamic loader itself reports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "TempFolder.h"
#include "app/HelpPane.h"
#include "app/ReceiptPrinter.h"

namespace rudiv {
namespace {

// The files the loader opened, one per "file=NAME [n];" line of LD_DEBUG=files.
QStringList LoadedFiles(const QString& loaderLog) {
  QStringList files;
  for (const QString& line : loaderLog.split(QLatin1Char('\n'))) {
    const qsizetype at = line.indexOf(QLatin1String("file="));
    if (at < 0) continue;
    const qsizetype end = line.indexOf(QLatin1Char(' '), at);
    files << line.mid(at + 5, end < 0 ? -1 : end - at - 5);
  }
  files.removeDuplicates();
  return files;
}

TEST(WindowStart, LoadsNothingOnlyALaterActionNeeds) {
  testing::TempFolder data("rudiv-start");
  ASSERT_FALSE(data.Path().empty());
  QProcess terminal;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
  // A display of its own: no running copy takes the start over.
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":rudiv-start-%1").arg(::getpid()));
  terminal.setProcessEnvironment(environment);
  terminal.start(QStringLiteral(RUDIV_TERMINAL_PATH),
                 {QStringLiteral("--data"), QString::fromStdString(data.Path()),
                  QStringLiteral("--quit-after-first-frame")});
  ASSERT_TRUE(terminal.waitForFinished(60000)) << "the window did not come up and end";
  ASSERT_EQ(terminal.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(terminal.exitCode(), 0);

  const QStringList loaded = LoadedFiles(QString::fromLocal8Bit(terminal.readAllStandardError()));
  ASSERT_TRUE(loaded.filter(QStringLiteral("libQt6Widgets")).size() == 1)
      << "the loader's report was not read: " << loaded.join(QLatin1Char(' ')).toStdString();
  const struct {
    const char* part;
    const char* neededBy;
  } kLater[] = {
      {"libcrypto.so", "the first sealed frame"},
      {"libcurl.so", "the first server request"},
      {"libsecret-1.so", "the first stored secret"},
      {"libQt6Svg.so", "nothing: the pictures are PNGs"},
      {"/printsupport/", "the first print"},
      {"libQt6PrintSupport.so", "the first print"},
      {"libQt6Help.so", "the first help window"},
      {"libQt6Sql.so", "the help window's search index"},
      {"/imageformats/", "nothing: the pictures are read as PNG by name"},
  };
  for (const auto& later : kLater) {
    EXPECT_TRUE(loaded.filter(QString::fromLatin1(later.part)).isEmpty())
        << later.part << " was loaded at the start; it is for " << later.neededBy;
  }
}

// The help window and printing come as modules the program opens through its run path,
// $ORIGIN/../lib/rudiv-terminal: they must be there, with their entry.
TEST(WindowStart, ModulesAreWhereTheProgramLooksForThem) {
  const QString folder =
      QFileInfo(QStringLiteral(RUDIV_TERMINAL_PATH)).absolutePath() + "/../lib/rudiv-terminal/";
  const struct {
    const char* module;
    const char* entry;
  } kModules[] = {{gui::kHelpModule, gui::kHelpWindowEntry},
                  {gui::kPrintModule, gui::kReceiptPrinterEntry}};
  for (const auto& module : kModules) {
    SCOPED_TRACE(module.module);
    const QByteArray path = (folder + QString::fromLatin1(module.module)).toLocal8Bit();
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, module.entry), nullptr);
  }
}

}  // namespace
}  // namespace rudiv
