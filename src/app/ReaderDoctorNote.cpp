#include "app/ReaderDoctorNote.h"

#include "app/QtTexts.h"

namespace rudiv::gui {

ReaderDoctorNote::ReaderDoctorNote(int width, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("lbReaderDoctor"));
  setFixedSize(width, 58);
  setWordWrap(true);
  setTextFormat(Qt::RichText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setStyleSheet(QStringLiteral("color: rgb(64,56,128);"));
  timer_.setInterval(kAskEveryMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Ask(); });
  hide();
}

void ReaderDoctorNote::Follow(bool follow) {
  if (follow == following_) return;
  // Following without a doctor leaves following_ false, so the note hides and Ask never calls an
  // empty doctor.
  following_ = follow && doctor_;
  if (!following_) {
    timer_.stop();
    last_.reset();
    hide();
    return;
  }
  Ask();
  timer_.start();
}

void ReaderDoctorNote::Ask() {
  last_ = doctor_();
  RefreshTexts();
}

void ReaderDoctorNote::RefreshTexts() {
  if (!following_ || !last_ || last_->trouble == ReaderTrouble::None) {
    hide();
    return;
  }
  const QString why = ToQ(PickLang(last_->why));
  const QString todo = ToQ(PickLang(last_->todo));
  // The label is rich text, so both texts are HTML-escaped.
  setText(QStringLiteral("<b>%1</b><br>%2").arg(why.toHtmlEscaped(), todo.toHtmlEscaped()));
  setAccessibleName(why + QLatin1Char(' ') + todo);
  show();
}

}  // namespace rudiv::gui
