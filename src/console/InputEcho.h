#pragma once
// Whether a terminal shows what is typed: off while a PIN is typed, so the digits do not stay
// on the screen or in its scroll-back. Input that is no terminal (a script, a pipe) is left be.
#include <termios.h>

namespace rudiv {

class InputEcho {
 public:
  explicit InputEcho(int fd) : fd_(fd) {}
  // Puts the terminal's echo back as it was.
  ~InputEcho() { Show(true); }
  InputEcho(const InputEcho&) = delete;
  InputEcho& operator=(const InputEcho&) = delete;

  // Turns echo on or off; nothing when the input is no terminal or already so.
  void Show(bool echo);

 private:
  int fd_;
  bool hidden_ = false;
  termios saved_{};
};

}  // namespace rudiv
