// The About box: its texts in both languages, the version the build embeds, the layout, and the
// link that goes to the desktop's browser.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "ModalAnswers.h"
#include "app/AboutBox.h"
#include "common/Texts.h"
#include "common/Version.h"

namespace rudiv::guitest {
namespace {

using gui::AboutBox;

// Stands in for the desktop's browser.
class Browser : public QObject {
  Q_OBJECT
 public:
  // URLs handed to the slot, in order; each language round clears it, so the check after exec sees
  // only that round's click.
  QList<QUrl> opened;

 public slots:
  // QDesktopServices calls this by the name "open" given to setUrlHandler, which is why it is a
  // slot and the class needs Q_OBJECT and the moc include.
  void open(const QUrl& url) { opened << url; }
};

// One input to AboutText and the text it must return, with each piece ended by '\r'.
struct TextCase {
  bool russian;
  const char* version;
  const char* telephone;
  const char* text;
};

// An empty version drops the version line; a telephone adds its own line after the version.
TEST(AboutText, PiecesInOrder) {
  const TextCase cases[] = {
      {true, "1.2.3.4", "", "Клиентская часть\rИнтернет-терминала Korvena-IT\rВерсия 1.2.3.4\r"},
      {false, "1.2.3.4", "", "Клiєнтська частина\rIнтернет-термiналу Korvena-IT\rВерсiя 1.2.3.4\r"},
      {true, "", "", "Клиентская часть\rИнтернет-терминала Korvena-IT\r"},
      {true, "0.1.0.0", "+380 44 000 00 00",
       "Клиентская часть\rИнтернет-терминала Korvena-IT\rВерсия 0.1.0.0\rТелефон: +380 44 000 00 "
       "00\r"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    // AboutText reads the global UiRussian, so it is set before each call.
    UiRussian = c.russian;
    EXPECT_EQ(gui::AboutText(c.version, c.telephone).toStdString(), c.text);
  }
}

TEST(AboutBoxTest, ShowsTheBuildVersionAndOpensTheWebSite) {
  const std::string version = FileVersionText(ProgramPath());
  ASSERT_FALSE(version.empty()) << "the build embeds a version";
  Browser browser;
  const QUrl site(AboutBox::WebSite());
  ASSERT_TRUE(site.isValid());
  QDesktopServices::setUrlHandler(site.scheme(), &browser, "open");
  for (bool russian : {true, false}) {
    SCOPED_TRACE(russian ? "ru" : "uk");
    UiRussian = russian;
    browser.opened.clear();
    ModalAnswers answers;
    answers.Then<AboutBox>("About box", [&](AboutBox& box) {
      EXPECT_EQ(box.windowTitle().toStdString(), russian ? "О программе" : "Про програму");
      EXPECT_EQ(box.size(), QSize(AboutBox::kWidth, AboutBox::kHeight));
      EXPECT_EQ(box.Text()->geometry(), QRect(32, 72, 289, 97));
      EXPECT_EQ(box.Ok()->geometry(), QRect(240, 186, 100, 25));
      EXPECT_EQ(box.Link()->pos(), QPoint(16, 197));
      EXPECT_EQ(box.Link()->cursor().shape(), Qt::PointingHandCursor);
      const std::string text = box.Text()->text().toStdString();
      EXPECT_NE(text.find((russian ? "Версия " : "Версiя ") + version), std::string::npos) << text;
      // The box turns the '\r' pieces into line breaks the label shows.
      EXPECT_EQ(text.find('\r'), std::string::npos) << "line breaks as the label shows them";
      QLabel* link = box.Link();
      // Clicked at x 4, half way down, so the click lands on the link text.
      QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
      EXPECT_TRUE(box.isVisible()) << "the link leaves the box open";
      QTest::mouseClick(box.Ok(), Qt::LeftButton);
    });
    AboutBox box;
    box.exec();
    // Empty means the queued answer was used, so the box really opened.
    EXPECT_EQ(answers.Left(), "");
    // Exactly one URL per round: the click opened the site once.
    EXPECT_EQ(browser.opened, QList<QUrl>{site});
  }
  QDesktopServices::unsetUrlHandler(site.scheme());
}

}  // namespace
}  // namespace rudiv::guitest

#include "AboutBoxTest.moc"
