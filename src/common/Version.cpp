#include "common/Version.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "common/Numbers.h"

namespace rudiv {
namespace {

// "0.1.0" -> "0.1.0.0": up to four numeric parts, missing ones 0. Empty when the text is not
// of that form.
std::string FourPartVersion(std::string_view version) {
  std::string out;
  int parts = 0;
  while (!version.empty()) {
    std::size_t dot = version.find('.');
    std::string_view part = version.substr(0, dot);
    std::uint16_t value = 0;
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos ||
        !TextToWord(part, value) || ++parts > 4) {
      return {};
    }
    out += (out.empty() ? "" : ".") + std::to_string(value);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
    if (version.empty()) return {};
  }
  if (parts == 0) return {};
  for (; parts < 4; ++parts) out += ".0";
  return out;
}

}  // namespace

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string FileVersionText(std::string_view path) {
#ifdef RUDIV_VERSION
  std::string name(path);
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  struct stat asked {};
  struct stat self {};
  if (stat(name.c_str(), &asked) != 0 || stat("/proc/self/exe", &self) != 0) return {};
  if (asked.st_dev != self.st_dev || asked.st_ino != self.st_ino) return {};
  return FourPartVersion(RUDIV_VERSION);
#else
  (void)path;
  return {};
#endif
}

}  // namespace rudiv
