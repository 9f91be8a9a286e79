#pragma once
// Help for the main window: the help files of the two languages and the one help window open at
// a time, opened by the rules of HelpOpener. The window comes from the help module.
#include <QPointer>
#include <string>

#include "app/HelpPane.h"
#include "terminal/HelpOpening.h"

namespace rudiv::gui {

class HelpDesk final : public HelpViewer {
 public:
  explicit HelpDesk(HelpFiles files) : opener_(std::move(files), *this) {}
  ~HelpDesk() override;
  HelpDesk(const HelpDesk&) = delete;
  HelpDesk& operator=(const HelpDesk&) = delete;

  bool Available() const { return opener_.Available(); }
  // Shows topic in the help of the interface language (or else the other one).
  bool Open(const std::string& topic, bool russian) { return opener_.Open(topic, russian); }
  // The help window open now, if any.
  HelpPane* Window() const { return window_.data(); }

  bool ShowTopic(const std::string& file, const std::string& topic) override;
  void CloseWindow() override;
  bool HasWindow() const override { return !window_.isNull(); }
  void Sleep(int ms) override;

 private:
  HelpOpener opener_;
  QPointer<HelpPane> window_;
};

}  // namespace rudiv::gui
