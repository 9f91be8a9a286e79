#include "terminal/DiagnoseCommand.h"

#include "common/Cp1251.h"
#include "common/Texts.h"
#include "reader/ReaderProbe.h"
#include "settings/SettingsStore.h"

namespace rudiv {

int RunDiagnoseCommand(const DataFolders& folders, const std::string& readerName,
                       const std::string& language, std::ostream& out) {
  TInit settings(folders);
  // Folders that are not the user's are not read: the doctor then goes by the defaults.
  if (folders.fault == FolderFault::None) settings.LoadSettings();
  UiRussian = language.empty() ? settings.LanguageRussian() : language == "ru";
  const ReaderDiagnosis diagnosis =
      DiagnoseReaderNow(readerName.empty() ? settings.ReaderName() : readerName);
  out << Cp1251ToUtf8(DiagnosisText(diagnosis));
  out.flush();
  return DiagnosisExitStatus(diagnosis.trouble);
}

}  // namespace rudiv
