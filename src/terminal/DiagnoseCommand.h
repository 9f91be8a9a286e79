#pragma once
// --diagnose of both programs: the reader doctor's verdict as text, for people and scripts.
#include <ostream>
#include <string>

#include "settings/DataFolders.h"

namespace rudiv {

// Looks at the reader of the settings in folders (readerName when not empty, as --reader gives
// it), prints why no reader works and what to do, in the language of the settings (language
// "ru" or "uk" when given), UTF-8, and returns the exit status of DiagnosisExitStatus.
int RunDiagnoseCommand(const DataFolders& folders, const std::string& readerName,
                       const std::string& language, std::ostream& out);

}  // namespace rudiv
