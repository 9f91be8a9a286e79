/*
 * Fades a window in or out by changing its opacity in steps; after each step pending events other
 * than user input are processed so the change shows, and the settings' animation delay is waited.
 */
#include "app/WindowFade.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "settings/SettingsStore.h"

namespace rudiv::gui {

void FadeWindow(QWidget& window, bool in, const TInit& settings) {
  if (in) {
    for (int alpha = 0; alpha < 255;) {
      // Fifteen steps of 17 reach 255 exactly.
      alpha = std::min(alpha + 17, 255);
      window.setWindowOpacity(alpha / 255.0);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      settings.AnimationDelay();
    }
    return;
  }
  for (int alpha = 255; alpha > 10;) {
    // Going out the opacity runs 255, 234, 215 and so on until it is 10 or less.
    alpha = static_cast<int>(std::lround(alpha / 1.09));
    window.setWindowOpacity(alpha / 255.0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    settings.AnimationDelay();
  }
  window.setWindowOpacity(0.0);
}

}  // namespace rudiv::gui
