#include "server/OperationUrl.h"

#include <algorithm>
#include <string>

#include "common/Texts.h"
#include "server/CurlLibrary.h"

namespace rudiv {

namespace {

bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// One part of a parsed URL; empty when it has none.
std::string Part(const CurlLibrary& curl, CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl.url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl.free(value);
  return text;
}

// The scheme and "//" as the text spells them, followed by an authority; libcurl alone would
// take "http:///x" as the host "x".
bool SpellsHttpWithAuthority(std::string_view url) {
  const std::string lower = LowerText(url.substr(0, 8));
  std::size_t start = 0;
  if (lower.rfind("http://", 0) == 0) {
    start = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    start = 8;
  } else {
    return false;
  }
  return url.size() > start && url[start] != '/' && url[start] != '\\';
}

}  // namespace

bool IsUsableOperationUrl(std::string_view url) {
  if (HasControlByte(url) || !SpellsHttpWithAuthority(url)) return false;
  const CurlLibrary* curl = Curl();
  if (curl == nullptr) return false;  // no request could go anywhere anyway
  CURLU* parsed = curl->url();
  if (parsed == nullptr) return false;
  const std::string text(url);
  // No default scheme: a URL without one is refused, not guessed.
  bool usable = curl->url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  if (usable) {
    const std::string scheme = Part(*curl, parsed, CURLUPART_SCHEME);
    usable =
        (scheme == "http" || scheme == "https") && !Part(*curl, parsed, CURLUPART_HOST).empty();
  }
  curl->url_cleanup(parsed);
  return usable;
}

}  // namespace rudiv
