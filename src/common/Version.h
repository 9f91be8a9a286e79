#pragma once
// The program's own path and version.
#include <string>
#include <string_view>

namespace rudiv {

// Full path of the running executable; empty when it cannot be found.
std::string ProgramPath();

// The version the build embeds, in four parts ("0.1.0" becomes "0.1.0.0"), when path names the
// running executable; empty for any other path or when the build embeds no version.
std::string FileVersionText(std::string_view path);

}  // namespace rudiv
