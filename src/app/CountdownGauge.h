#pragma once
// The countdown of the time the server gives an operation: a bold label above a lowered panel
// with a gauge.
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace rudiv::gui {

class CountdownGauge : public QWidget {
  Q_OBJECT
 public:
  explicit CountdownGauge(int width, QWidget* parent = nullptr);
  // Hidden while visible is false.
  void Show(bool visible, const QString& text, int percent);

  QLabel* Label() const { return label_; }
  QProgressBar* Gauge() const { return gauge_; }

 private:
  QLabel* label_;
  QWidget* panel_;
  QProgressBar* gauge_;
};

}  // namespace rudiv::gui
