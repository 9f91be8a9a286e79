#include "console/InputEcho.h"

#include <unistd.h>

namespace rudiv {

void InputEcho::Show(bool echo) {
  if (echo != hidden_) return;
  if (!echo) {
    if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    // The line still ends with Enter; only its characters are not shown.
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    if (::tcsetattr(fd_, TCSANOW, &quiet) == 0) hidden_ = true;
    return;
  }
  ::tcsetattr(fd_, TCSANOW, &saved_);
  hidden_ = false;
}

}  // namespace rudiv
