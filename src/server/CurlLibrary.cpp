/*
 * Loads libcurl at run time instead of linking it. The shared object is opened by soname, each
 * entry point is resolved into a function pointer of CurlLibrary, and curl's global initialisation
 * runs once all are found. Curl() hands the loading to LoadOnce.
 */
#include "server/CurlLibrary.h"

#include "common/SharedLibrary.h"

namespace rudiv {

namespace {

// The soname of the ABI the headers describe.
constexpr const char* kCurlSoname = "libcurl.so.4";

bool Load(CurlLibrary& curl) {
  void* handle = OpenSharedLibrary(kCurlSoname);
  if (handle == nullptr) return false;
  // Resolution stops at the first missing symbol, and the load fails if any one of them is absent.
  const bool all = ResolveSymbol(handle, "curl_global_init", curl.global_init) &&
                   ResolveSymbol(handle, "curl_easy_init", curl.easy_init) &&
                   ResolveSymbol(handle, "curl_easy_setopt", curl.easy_setopt) &&
                   ResolveSymbol(handle, "curl_easy_getinfo", curl.easy_getinfo) &&
                   ResolveSymbol(handle, "curl_easy_cleanup", curl.easy_cleanup) &&
                   ResolveSymbol(handle, "curl_multi_init", curl.multi_init) &&
                   ResolveSymbol(handle, "curl_multi_add_handle", curl.multi_add_handle) &&
                   ResolveSymbol(handle, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                   ResolveSymbol(handle, "curl_multi_perform", curl.multi_perform) &&
                   ResolveSymbol(handle, "curl_multi_poll", curl.multi_poll) &&
                   ResolveSymbol(handle, "curl_multi_wakeup", curl.multi_wakeup) &&
                   ResolveSymbol(handle, "curl_multi_info_read", curl.multi_info_read) &&
                   ResolveSymbol(handle, "curl_multi_cleanup", curl.multi_cleanup) &&
                   ResolveSymbol(handle, "curl_slist_append", curl.slist_append) &&
                   ResolveSymbol(handle, "curl_slist_free_all", curl.slist_free_all) &&
                   ResolveSymbol(handle, "curl_share_init", curl.share_init) &&
                   ResolveSymbol(handle, "curl_share_setopt", curl.share_setopt) &&
                   ResolveSymbol(handle, "curl_share_cleanup", curl.share_cleanup) &&
                   ResolveSymbol(handle, "curl_url", curl.url) &&
                   ResolveSymbol(handle, "curl_url_set", curl.url_set) &&
                   ResolveSymbol(handle, "curl_url_get", curl.url_get) &&
                   ResolveSymbol(handle, "curl_url_cleanup", curl.url_cleanup) &&
                   ResolveSymbol(handle, "curl_free", curl.free);
  // Global init runs only after every pointer is filled, since it is called through one of them;
  // if it fails, the load fails too.
  return all && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const CurlLibrary* Curl() {
  return LoadOnce(&Load);
}

}  // namespace rudiv
