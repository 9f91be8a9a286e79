#pragma once
// Stand-in for the instrument panel until the real one lands.
#include <QWidget>

#include "view/ScreenModel.h"

namespace rudiv::gui {

class InstrumentPanelWidget : public QWidget {
  Q_OBJECT
 public:
  explicit InstrumentPanelWidget(QWidget* parent = nullptr);
  void ShowPanel(const InstrumentPanelModel& panel);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  InstrumentPanelModel panel_;
};

}  // namespace rudiv::gui
