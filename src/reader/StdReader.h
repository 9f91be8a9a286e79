#pragma once
// The PC/SC reader: list readers, choose one, see the card, connect, exchange commands.
#include <cstdint>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/ShortText.h"
#include "reader/CardChannel.h"

namespace rudiv {

// Raised by TScReader::Transmit only while RaiseErrors is set (the program never sets it); the
// message is the reader's LastErrorText at the failure.
class ECardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a reader result: fixed texts for the reader's own codes and a few PC/SC codes,
// the status word's meaning for kStatusNotSuccess, else the PC/SC library's text of the code
// ("Error " and 8 hexadecimal digits when the library has none). At most 255 bytes.
ShortText ReaderErrorText(std::int32_t lastResult, std::uint16_t lastStatusWord);

// Walks a PC/SC multi-string (names each ended by a 0 byte, an empty name ends the list, never
// read past its size) and returns the index-th name (from 1) among those that counted accepts,
// cut to 255 bytes; empty when there are fewer.
ShortText NthReaderName(std::string_view multiString, int index,
                        const std::function<bool(const std::string& name)>& counted);

// Every name of a PC/SC multi-string, walked as NthReaderName walks it (not cut).
std::vector<std::string> ReaderNames(std::string_view multiString);

// One PC/SC context and at most one card connection. Main thread only. Not copyable: it owns
// the context and the card handle.
class TScReader {
 public:
  // PC/SC handles as pcsc-lite declares them on this platform (long).
  using Handle = long;

  // Establishes the context (user scope) in the background, so that the round trips to the
  // service overlap the program's own start; the first use waits for it. A failure leaves
  // Context() 0 and is not reported (EstablishResult() keeps it for the reader doctor).
  TScReader();
  // Disconnects and releases the context.
  ~TScReader();
  TScReader(const TScReader&) = delete;
  TScReader& operator=(const TScReader&) = delete;

  // The index-th reader (from 1), with availableOnly counting only readers that answer a status
  // query and are not unavailable. Index 0 is "<None>". Empty past the end or on failure.
  ShortText ReaderAt(int index, bool availableOnly);

  // Every reader that answers a status query and is not unavailable, at most limit of them,
  // from one listing and one status query of them all: each query is a round trip to the
  // service.
  std::vector<ShortText> AvailableReaders(std::size_t limit);

  // The PC/SC multi-string of every reader (names each ended by a 0 byte); the PC/SC result.
  std::int32_t ListReaders(std::string& multiString) const;

  // One status query of the named reader (1 ms, state unaware); the PC/SC result, and its event
  // state (SCARD_STATE_* bits) in eventState.
  std::int32_t ReaderState(const std::string& name, std::uint32_t& eventState) const;

  // Disconnects when a reader was set (also when the name is the same), then takes the name.
  void SetReader(const std::string& name);

  // A fresh status query of the chosen reader; false at once, LastResult untouched, without one.
  bool CardPresent();

  // Connects to the card of the chosen reader (exclusively while Exclusive is set) and reads its
  // answer to reset into atr (emptied on any failure).
  bool Connect(std::string& atr);

  // Leaves the card (powered down while Exclusive is set). Always true; LastResult untouched.
  bool Disconnect();

  // One command APDU; response receives the data without the status word. True only when 2..255
  // bytes came back with SW1 = 0x90. LastStatusWord is 0x1111 when nothing came back. A command
  // shorter than its 4-byte header is not sent (invalid parameter). Throws ECardError on failure
  // only while RaiseErrors is set.
  bool Transmit(const ShortText& command, ShortText& response);

  ShortText LastErrorText() const;

  // Transmit of this reader as the channel the exchange routine runs on. The reader must outlive
  // the function.
  TransmitFunction AsTransmitFunction();

  const std::string& ReaderName() const { return readerName_; }
  Handle Context() const {
    AwaitContext();
    return context_;
  }
  std::int32_t EstablishResult() const {
    AwaitContext();
    return establishResult_;
  }
  Handle Card() const { return card_; }
  std::int32_t LastResult() const { return lastResult_; }
  std::uint32_t ActiveProtocol() const { return activeProtocol_; }
  std::uint16_t LastStatusWord() const { return lastStatusWord_; }

  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
  bool RaiseErrors() const { return raiseErrors_; }
  void SetRaiseErrors(bool raise) { raiseErrors_ = raise; }

 private:
  struct Established {
    Handle context = 0;
    std::int32_t result = 0;
  };
  // Takes the background set-up's outcome, once.
  void AwaitContext() const;

  std::string readerName_;
  mutable std::future<Established> establishing_;
  mutable Handle context_ = 0;
  mutable std::int32_t establishResult_ = 0;
  Handle card_ = 0;
  std::int32_t lastResult_ = 0;
  std::uint32_t activeProtocol_ = 0;
  std::uint16_t lastStatusWord_ = 0;
  bool exclusive_ = true;
  bool raiseErrors_ = false;
};

}  // namespace rudiv
