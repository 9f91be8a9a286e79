#include "common/Wipe.h"

#include <string.h>

namespace rudiv {

void WipeText(std::string& text) {
  // Bytes past the end may still hold what an earlier clear or pop_back left there.
  text.resize(text.capacity());
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace rudiv
