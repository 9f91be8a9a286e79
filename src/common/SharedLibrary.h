#pragma once
// Libraries opened when first needed instead of at the program's start: what a window does not
// use before its first frame should not cost that frame. The handle is kept for the life of the
// process, since what the library made may outlive any one user of it.
#include <dlfcn.h>

#include <mutex>

namespace rudiv {

// The library by its soname, or nullptr.
inline void* OpenSharedLibrary(const char* soname) {
  return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// A module of the program by its file name, looked for along the program's own library search
// path (its run path included), or nullptr. The search is the program's even when dlopen is
// called through an interposer (a sanitizer's), whose own search path would be used otherwise.
void* OpenProgramModule(const char* fileName);

// Looks a function up by name into target; false when the library lacks it.
template <typename Function>
bool ResolveSymbol(void* handle, const char* name, Function& target) {
  target = reinterpret_cast<Function>(dlsym(handle, name));
  return target != nullptr;
}

// The functions of one library, filled by load on the first call from any thread; nullptr
// when load failed. One set per Functions type, for the life of the process.
template <typename Functions>
const Functions* LoadOnce(bool (*load)(Functions&)) {
  static Functions functions{};
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [load] { loaded = load(functions); });
  return loaded ? &functions : nullptr;
}

}  // namespace rudiv
