#pragma once
// The panel that describes the card's current instrument (pnViewCurrentInstrument): either
// the one centred text that none is chosen, or three lines whose captions end 5 pixels left of
// the centre.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "view/ScreenModel.h"

namespace rudiv::gui {

struct PanelLine {
  QString text;
  QRect rect;
};

// The panel's lines for a panel of the given size, in the panel's font.
std::vector<PanelLine> LayoutPanel(const InstrumentPanelModel& panel, QSize size);

class InstrumentPanelWidget : public QWidget {
  Q_OBJECT

 public:
  explicit InstrumentPanelWidget(QWidget* parent = nullptr);

  void ShowPanel(const InstrumentPanelModel& panel);
  const InstrumentPanelModel& Panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  InstrumentPanelModel panel_;
};

}  // namespace rudiv::gui
