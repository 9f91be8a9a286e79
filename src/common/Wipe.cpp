#include "common/Wipe.h"

#include <string.h>

namespace rudiv {

void WipeBytes(void* data, std::size_t size) {
  if (size != 0) explicit_bzero(data, size);
}

void WipeText(std::string& text) {
  // Bytes past the end may still hold what an earlier clear or pop_back left there.
  text.resize(text.capacity());
  WipeBytes(text.data(), text.size());
  text.clear();
}

}  // namespace rudiv
