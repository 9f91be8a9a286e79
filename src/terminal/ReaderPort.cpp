#include "terminal/ReaderPort.h"

#include <utility>

namespace rudiv {

ExchangeFunction ExchangeOver(TransmitFunction transmit) {
  return [transmit = std::move(transmit)](const ShortText& command, ShortText& response,
                                          std::uint16_t& statusWord) {
    return ExchangeApdu(transmit, command, response, statusWord);
  };
}

}  // namespace rudiv
