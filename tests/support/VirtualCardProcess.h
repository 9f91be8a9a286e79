#pragma once
// rudiv-vcard as a child process, for tests that go through pcscd and the vpcd readers.
#include <chrono>
#include <functional>
#include <thread>

#include "ChildProcess.h"

namespace rudiv::testing {

inline constexpr const char* kFirstVirtualReader = "Virtual PCD 00 00";  // vpcd's first slot
inline constexpr const char* kFirstVirtualReaderPort = "35963";
inline constexpr const char* kSecondVirtualReader = "Virtual PCD 00 01";

// Polls condition every 50 ms; false when it did not hold within the limit.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds within = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace rudiv::testing
