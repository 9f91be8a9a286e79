/*
 * Builds a fixed-size About dialog: a white band with the product picture, a wrapped text label, a
 * link label and a default OK button, centred on the primary screen's available area. AboutText
 * assembles the text in the current language, with carriage returns between lines. SetTexts turns
 * those into newlines before showing them, and it can be called again to refresh the caption and
 * text.
 */
#include "app/AboutBox.h"

#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "app/KeyPictures.h"
#include "app/QtTexts.h"
#include "common/Version.h"

// The product picture lives in a static library: its resource is registered by hand.
static void InitAboutPictures() {
  // Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper sits before rudiv::gui.
  Q_INIT_RESOURCE(pictures);
}

namespace rudiv::gui {

namespace {

constexpr int kBandHeight = 49;

}  // namespace

QString AboutText(std::string_view version, std::string_view telephone) {
  QString text = LangQ("Клиентская часть\rИнтернет-терминала Korvena-IT\r",
                       "Клiєнтська частина\rIнтернет-термiналу Korvena-IT\r");
  // An empty version or telephone leaves its whole line out, label included.
  if (!version.empty()) {
    text += LangQ("Версия ", "Версiя ") + QString::fromUtf8(version.data(), version.size()) +
            QLatin1Char('\r');
  }
  if (!telephone.empty()) {
    text += LangQ("Телефон: ", "Телефон: ") +
            QString::fromUtf8(telephone.data(), telephone.size()) + QLatin1Char('\r');
  }
  return text;
}

QString AboutBox::WebSite() {
  return QStringLiteral(RUDIV_WEB_SITE);
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TAbout"));
  setFixedSize(kWidth, kHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* band = new QLabel(this);
  band->setObjectName(QStringLiteral("pnTop"));
  band->setGeometry(0, 0, kWidth, kBandHeight);
  band->setAutoFillBackground(true);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, Qt::white);
  band->setPalette(palette);
  band->setAlignment(Qt::AlignCenter);
  // The resource must be registered before the pixmaps below are looked up under :/about/.
  InitAboutPictures();
  QIcon product;
  product.addPixmap(ProgramPicture(QStringLiteral(":/about/product-1x.png")));
  product.addPixmap(ProgramPicture(QStringLiteral(":/about/product-2x.png")));
  // The icon holds the 1x and 2x pictures, and pixmap picks the one that best fits 250 by 40.
  band->setPixmap(product.pixmap(QSize(250, 40)));

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("lbAbout"));
  text_->setGeometry(32, 72, 289, 97);
  text_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  text_->setWordWrap(true);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  text_->setFont(font);

  link_ = new QLabel(this);
  link_->setObjectName(QStringLiteral("lbWebSite"));
  link_->move(16, 197);
  link_->setTextFormat(Qt::RichText);
  // The link shows only the host of the web site address, while the anchor keeps the full address;
  // both are escaped for rich text.
  link_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(WebSite().toHtmlEscaped(), QUrl(WebSite()).host().toHtmlEscaped()));
  link_->adjustSize();
  link_->setCursor(Qt::PointingHandCursor);
  link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(link_, &QLabel::linkActivated, this,
          [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); });

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("btOk"));
  ok_->setGeometry(240, 186, 100, 25);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  SetTexts();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centres on the available area: for an area 1920 wide, x = (1920 - 356) / 2 = 782 from its
    // left edge.
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }
}

void AboutBox::SetTexts() {
  setWindowTitle(LangQ("О программе", "Про програму"));
  // The version is read from the program's own file.
  text_->setText(AboutText(FileVersionText(ProgramPath()), RUDIV_CONTACT_PHONE)
                     .replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

}  // namespace rudiv::gui
