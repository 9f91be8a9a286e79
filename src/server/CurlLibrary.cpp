#include "server/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace rudiv {

namespace {

// The soname of the ABI the headers describe.
constexpr const char* kCurlSoname = "libcurl.so.4";

template <typename Function>
bool Resolve(void* handle, const char* name, Function& target) {
  target = reinterpret_cast<Function>(dlsym(handle, name));
  return target != nullptr;
}

bool Load(CurlLibrary& curl) {
  // Kept for the life of the process: handles made by it may outlive any one owner.
  void* handle = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  const bool all = Resolve(handle, "curl_global_init", curl.global_init) &&
                   Resolve(handle, "curl_easy_init", curl.easy_init) &&
                   Resolve(handle, "curl_easy_setopt", curl.easy_setopt) &&
                   Resolve(handle, "curl_easy_getinfo", curl.easy_getinfo) &&
                   Resolve(handle, "curl_easy_cleanup", curl.easy_cleanup) &&
                   Resolve(handle, "curl_multi_init", curl.multi_init) &&
                   Resolve(handle, "curl_multi_add_handle", curl.multi_add_handle) &&
                   Resolve(handle, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                   Resolve(handle, "curl_multi_perform", curl.multi_perform) &&
                   Resolve(handle, "curl_multi_poll", curl.multi_poll) &&
                   Resolve(handle, "curl_multi_wakeup", curl.multi_wakeup) &&
                   Resolve(handle, "curl_multi_info_read", curl.multi_info_read) &&
                   Resolve(handle, "curl_multi_cleanup", curl.multi_cleanup) &&
                   Resolve(handle, "curl_slist_append", curl.slist_append) &&
                   Resolve(handle, "curl_slist_free_all", curl.slist_free_all) &&
                   Resolve(handle, "curl_share_init", curl.share_init) &&
                   Resolve(handle, "curl_share_setopt", curl.share_setopt) &&
                   Resolve(handle, "curl_share_cleanup", curl.share_cleanup);
  return all && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const CurlLibrary* Curl() {
  static CurlLibrary curl{};
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] { loaded = Load(curl); });
  return loaded ? &curl : nullptr;
}

}  // namespace rudiv
