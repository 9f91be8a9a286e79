#pragma once
// The reader doctor's word under the display while no reader works: why, and what to do. It
// takes the place of the countdown, which never runs in that state.
#include <QLabel>
#include <QTimer>
#include <functional>
#include <optional>

#include "reader/ReaderDoctor.h"

namespace rudiv::gui {

class ReaderDoctorNote final : public QLabel {
 public:
  using Doctor = std::function<ReaderDiagnosis()>;
  // How often the doctor is asked again while the note is followed.
  static constexpr int kAskEveryMs = 3000;

  ReaderDoctorNote(int width, QWidget* parent);

  // Who diagnoses; without one the note never shows.
  void SetDoctor(Doctor doctor) { doctor_ = std::move(doctor); }
  // While following, the doctor is asked at once and then every kAskEveryMs, and a trouble is
  // shown; otherwise the note is hidden.
  void Follow(bool follow);
  // The texts again, in the language now chosen.
  void RefreshTexts();

  const std::optional<ReaderDiagnosis>& LastDiagnosis() const { return last_; }

 private:
  void Ask();

  Doctor doctor_;
  QTimer timer_;
  std::optional<ReaderDiagnosis> last_;
  bool following_ = false;
};

}  // namespace rudiv::gui
