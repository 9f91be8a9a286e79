#pragma once
// The About box: the product picture, the program's name and version, and a link to the
// maker's web site that opens in the desktop's browser.
#include <QDialog>
#include <QString>
#include <string_view>

class QLabel;
class QPushButton;

namespace rudiv::gui {

// The text of the box: the program, its version when the build embeds one, the maker's telephone
// when the build names one; lines end with a carriage return.
QString AboutText(std::string_view version, std::string_view telephone);

class AboutBox final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 356;
  static constexpr int kHeight = 221;

  explicit AboutBox(QWidget* parent = nullptr);

  // Caption and text in the current language.
  void SetTexts();
  // The address behind the link.
  static QString WebSite();

  QLabel* Text() const { return text_; }
  QLabel* Link() const { return link_; }
  QPushButton* Ok() const { return ok_; }

 private:
  QLabel* text_;
  QLabel* link_;
  QPushButton* ok_;
};

}  // namespace rudiv::gui
