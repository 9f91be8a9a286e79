#include "vcard/SlowEngine.h"

#include <thread>

namespace rudiv::vcard {

std::string SlowEngine::Process(const std::string& apdu) {
  std::this_thread::sleep_for(perCommand_);
  return inner_.Process(apdu);
}

}  // namespace rudiv::vcard
