/*
 * Opens the help and print modules on demand and builds objects through their entry functions.
 * Each public function hands its loader to LoadOnce and, when a module comes back, calls the
 * resolved entry; otherwise it returns nullptr.
 */
#include "app/WindowModules.h"

#include "common/SharedLibrary.h"

namespace rudiv::gui {

namespace {

struct HelpModule {
  HelpWindowEntry window = nullptr;
};

struct PrintModule {
  ReceiptPrinterEntry printer = nullptr;
};

bool LoadHelp(HelpModule& module) {
  void* handle = OpenProgramModule(kHelpModule);
  // Succeeds only when the module opens and its entry symbol resolves into module.window.
  return handle != nullptr && ResolveSymbol(handle, kHelpWindowEntry, module.window);
}

bool LoadPrint(PrintModule& module) {
  void* handle = OpenProgramModule(kPrintModule);
  return handle != nullptr && ResolveSymbol(handle, kReceiptPrinterEntry, module.printer);
}

}  // namespace

HelpPane* NewHelpWindow(const std::string& file, const HelpTexts& texts) {
  const HelpModule* module = LoadOnce(&LoadHelp);
  return module != nullptr ? module->window(file.c_str(), &texts) : nullptr;
}

std::unique_ptr<ReceiptPrinter> NewReceiptPrinter() {
  const PrintModule* module = LoadOnce(&LoadPrint);
  // The object made by the module's entry is owned by the returned pointer, which stays null when
  // the module is missing.
  return std::unique_ptr<ReceiptPrinter>(module != nullptr ? module->printer() : nullptr);
}

}  // namespace rudiv::gui
