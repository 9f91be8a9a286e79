/*
 * Wraps pcsc-lite for the rest of the program. It lists readers and walks the zero-separated name
 * list, queries reader states, connects to one chosen reader, exchanges APDUs and turns result
 * codes and status words into texts. TScReader establishes its context on a background thread.
 * Every method that talks to the service first calls AwaitContext, so the thread's outcome is
 * taken once and then kept in the mutable members. A connection goes through SetReader, then
 * Connect, Transmit and Disconnect. lastResult_ and lastStatusWord_ hold the outcome of the latest
 * step for LastErrorText.
 */
#include "reader/StdReader.h"

#include <PCSC/winscard.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

// Handle stores both kinds of handle unconverted, so the build fails where either type differs
// from long.
static_assert(std::is_same_v<TScReader::Handle, SCARDCONTEXT>);
static_assert(std::is_same_v<TScReader::Handle, SCARDHANDLE>);

namespace {

// With SCARD_STATE_UNAWARE as the current state, the service reports the present state without
// waiting for a change, so this timeout is only a bound.
constexpr DWORD kStatusTimeoutMs = 1;
constexpr DWORD kReceiveCapacity = kResponseCapacity;
constexpr DWORD kAtrCapacity = 64;
// CLA INS P1 P2: anything shorter is no command. Drivers need not answer it at all (the vpcd
// virtual reader waits for an answer to an empty one for ever), so it is never sent.
constexpr std::size_t kShortestCommand = 4;
// Library texts are cut to this length, so the result stays within the 255 bytes that
// ReaderErrorText promises.
constexpr std::size_t kSystemTextCapacity = 254;

// A reader that is unknown or unavailable has no usable card, whatever else its state says.
constexpr DWORD kNotUsableStates = SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE;

// pcsc-lite returns its codes as a long holding the 32-bit pattern (0x80100009, not negative).
std::int32_t ToResult(LONG code) {
  // The 32-bit pattern is reinterpreted: for example, LONG 0x80100009 becomes the negative int32
  // -2146435063, and ToPcscCode maps it back to the positive long that pcsc-lite uses.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(code));
}
LONG ToPcscCode(std::int32_t result) {
  return static_cast<LONG>(static_cast<std::uint32_t>(result));
}

const char* FixedResultText(std::uint32_t result) {
  // The switch is over the unsigned pattern, so the 0x8010… cases match the converted results.
  // nullptr lets the caller fall through to the other texts.
  switch (result) {
    case 0:
      return "Ok";
    case static_cast<std::uint32_t>(kInvalidResponseSize):
      return "Invalid response size";
    case 0x80100009:
      return "The specified reader name is not recognized";
    case 0x8010000A:
      return "The user-specified timeout value has expired";
    case 0x80100010:
      return "The reader or smart card is not ready to accept commands";
    case 0x8010001E:
      return "The Smart card resource manager has shut down";
    case 0x80100069:
      return "The smart card has been removed, so that further communication is not possible";
    default:
      return nullptr;
  }
}

struct StatusWordText {
  std::uint16_t statusWord;
  const char* text;
};

constexpr StatusWordText kStatusWordTexts[] = {
    {0x6282, "End of file"},
    {0x6401, "Bad internal CRC"},
    {0x6581, "Memory failure"},
    {0x6700, "Invalid length"},
    {0x6900, "Command not permitted"},
    {0x6981, "Wrong file structure"},
    {0x6982, "Security status not satisfied"},
    {0x6983, "Key blocked"},
    {0x6984, "File is invalidated"},
    {0x6985, "Condition of use not satisfied"},
    {0x6986, "File not selected"},
    {0x6987, "Incorrect or missing SECM object"},
    {0x6988, "Invalid MAC"},
    {0x6A80, "Incorrect parameter in data"},
    {0x6A81, "Command not supported"},
    {0x6A82, "File not found"},
    {0x6A83, "Record Not Found"},
    {0x6A84, "Not enough space"},
    {0x6A85, "Lc not consistent with TLV structure"},
    {0x6A86, "Incorrect P1,P2"},
    {0x6A88, "Data Not Found"},
    {0x6B00, "Invalid P1,P2"},
    {0x6D00, "Bad INS"},
    {0x6E00, "Bad CLA"},
    {0x9000, "Success"},
};

ShortText StatusWordMeaning(std::uint16_t statusWord) {
  for (const auto& entry : kStatusWordTexts) {
    // A linear search of the table comes first, so the listed words keep their fixed texts.
    if (entry.statusWord == statusWord) return entry.text;
  }
  // The low nibble is the count of attempts left: for example, 0x63C2 gives "Attempts left - 2".
  if ((statusWord & 0xFFF0) == 0x63C0) {
    return "Invalid password. Attempts left - " + std::string(1, '0' + (statusWord & 0x0F));
  }
  return "Card Error " + UpperText(WordToHex(statusWord));
}

// The PC/SC library's text of a code. pcsc-lite answers a code it does not know with
// "Unknown error: 0x..."; that counts as no text.
ShortText SystemResultText(std::int32_t result) {
  std::string text = CutShortText(pcsc_stringify_error(ToPcscCode(result)), kSystemTextCapacity);
  // The rfind at position 0 is a prefix test.
  if (text.rfind("Unknown error: 0x", 0) == 0) text.clear();
  // The newline is stripped before the carriage return, so a trailing "\r\n" goes entirely.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) return "Error " + UpperText(DWordToHex(static_cast<std::uint32_t>(result)));
  return text;
}

}  // namespace

ShortText ReaderErrorText(std::int32_t lastResult, std::uint16_t lastStatusWord) {
  // Fixed texts win, so 0 is always "Ok" and the reader's own kInvalidResponseSize never reaches
  // the library.
  if (const char* fixed = FixedResultText(static_cast<std::uint32_t>(lastResult))) return fixed;
  if (lastResult == kStatusNotSuccess) return StatusWordMeaning(lastStatusWord);
  return SystemResultText(lastResult);
}

std::vector<std::string> ReaderNames(std::string_view multiString) {
  std::vector<std::string> names;
  std::size_t at = 0;
  // Parsing stops at the first empty name or at the end of the view. A last name without its zero
  // is still taken, so "A\0B\0\0" gives {"A","B"}.
  while (at < multiString.size()) {
    std::size_t end = multiString.find('\0', at);
    if (end == std::string_view::npos) end = multiString.size();
    if (end == at) break;
    names.emplace_back(multiString.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

ShortText NthReaderName(std::string_view multiString, int index,
                        const std::function<bool(const std::string& name)>& counted) {
  if (index < 1) return {};
  int count = 0;
  for (const std::string& name : ReaderNames(multiString)) {
    // Only names that counted accepts advance the count, so index is a position among the accepted
    // names.
    if (counted(name) && ++count == index) return CutShortText(name);
  }
  return {};
}

TScReader::TScReader()
    : establishing_(std::async(std::launch::async, [] {
        SCARDCONTEXT context = 0;
        Established established;
        established.result =
            ToResult(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context));
        if (established.result == 0) established.context = context;
        return established;
      })) {}

void TScReader::AwaitContext() const {
  // After get(), the future is no longer valid, so later calls return at once and keep the stored
  // values.
  if (!establishing_.valid()) return;
  const Established established = establishing_.get();
  context_ = established.context;
  establishResult_ = established.result;
}

TScReader::~TScReader() {
  // Waiting here first means that a context the background thread is still making gets released
  // too; the card is disconnected before its context goes.
  AwaitContext();
  if (card_ != 0) Disconnect();
  if (context_ != 0) SCardReleaseContext(context_);
}

std::int32_t TScReader::ReaderState(const std::string& name, std::uint32_t& eventState) const {
  SCARD_READERSTATE state{};
  state.szReader = name.c_str();
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  AwaitContext();
  const std::int32_t result = ToResult(SCardGetStatusChange(context_, kStatusTimeoutMs, &state, 1));
  // The event state is copied even when the query failed; the zero-initialised struct then gives
  // whatever the call left there.
  eventState = static_cast<std::uint32_t>(state.dwEventState);
  return result;
}

std::int32_t TScReader::ListReaders(std::string& multiString) const {
  multiString.clear();
  AwaitContext();
  // The service sizes the list itself: one round trip, and no list that changed between asking
  // its size and fetching it.
  char* names = nullptr;
  // With SCARD_AUTOALLOCATE, the service allocates the buffer and size comes back as its full
  // length, including the terminating zeros; the walkers stop at the empty name.
  DWORD size = SCARD_AUTOALLOCATE;
  const std::int32_t result =
      ToResult(SCardListReaders(context_, nullptr, reinterpret_cast<LPSTR>(&names), &size));
  if (result != 0) return result;
  if (names != nullptr) {
    multiString.assign(names, size);
    // The buffer belongs to the library and must be given back through SCardFreeMemory on the same
    // context.
    SCardFreeMemory(context_, names);
  }
  return 0;
}

ShortText TScReader::ReaderAt(int index, bool availableOnly) {
  if (index == 0) return "<None>";
  if (index < 0) return {};
  if (availableOnly) {
    const std::vector<ShortText> available = AvailableReaders(static_cast<std::size_t>(index));
    // Exactly index readers are asked for; fewer means the list ends before index. For example,
    // index 3 with two available readers gives an empty name.
    return available.size() == static_cast<std::size_t>(index) ? available.back() : ShortText();
  }
  std::string names;
  if (ListReaders(names) != 0) return {};
  return NthReaderName(names, index, [](const std::string&) { return true; });
}

std::vector<ShortText> TScReader::AvailableReaders(std::size_t limit) {
  std::vector<ShortText> available;
  std::string multiString;
  if (limit == 0 || ListReaders(multiString) != 0) return available;
  const std::vector<std::string> names = ReaderNames(multiString);
  std::vector<SCARD_READERSTATE> states(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // These pointers point into names, which lives until the end of the method, so the states stay
    // valid through both queries.
    states[i].szReader = names[i].c_str();
    states[i].dwCurrentState = SCARD_STATE_UNAWARE;
  }
  AwaitContext();
  // A reader gone between the listing and the query fails the query of them all: then each is
  // asked on its own, as ReaderAt asks.
  const bool allAnswered =
      !states.empty() && ToResult(SCardGetStatusChange(context_, kStatusTimeoutMs, states.data(),
                                                       static_cast<DWORD>(states.size()))) == 0;
  for (std::size_t i = 0; i < names.size() && available.size() < limit; ++i) {
    std::uint32_t eventState = static_cast<std::uint32_t>(states[i].dwEventState);
    // When the batch failed, each reader gets its own query, which overwrites eventState. A reader
    // that fails even alone is skipped.
    const bool answered = allAnswered || ReaderState(names[i], eventState) == 0;
    if (answered && (eventState & kNotUsableStates) == 0)
      available.push_back(CutShortText(names[i]));
  }
  return available;
}

void TScReader::SetReader(const std::string& name) {
  // Any chosen reader is disconnected first, so a handle never outlives the name it was opened on.
  if (!readerName_.empty()) Disconnect();
  readerName_ = name;
}

bool TScReader::CardPresent() {
  if (readerName_.empty()) return false;
  std::uint32_t eventState = 0;
  lastResult_ = ReaderState(readerName_, eventState);
  if (lastResult_ != 0) return false;
  // A present card counts only when the reader is neither unknown nor unavailable.
  return (eventState & SCARD_STATE_PRESENT) != 0 && (eventState & kNotUsableStates) == 0;
}

bool TScReader::Connect(std::string& atr) {
  atr.clear();
  if (readerName_.empty()) return false;
  // An open handle is dropped before the new connect, so card_ never leaks an earlier connection.
  if (card_ != 0) Disconnect();
  AwaitContext();

  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  lastResult_ = ToResult(SCardConnect(context_, readerName_.c_str(),
                                      exclusive_ ? SCARD_SHARE_EXCLUSIVE : SCARD_SHARE_SHARED,
                                      SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol));
  if (lastResult_ != 0) {
    card_ = 0;
    return false;
  }
  card_ = card;
  activeProtocol_ = static_cast<std::uint32_t>(protocol);

  std::string buffer(kAtrCapacity, '\0');
  DWORD atrLength = kAtrCapacity;
  DWORD nameLength = 0;
  DWORD state = 0;
  // A null name buffer with nameLength 0 asks only for state, protocol and ATR. The protocol is
  // read again here, so activeProtocol_ shows the one the card runs.
  lastResult_ = ToResult(SCardStatus(card_, nullptr, &nameLength, &state, &protocol,
                                     reinterpret_cast<unsigned char*>(buffer.data()), &atrLength));
  if (lastResult_ != 0) return false;
  activeProtocol_ = static_cast<std::uint32_t>(protocol);
  // The length is capped at the buffer's size before the resize, so the ATR never exceeds
  // kAtrCapacity bytes.
  buffer.resize(std::min<std::size_t>(atrLength, kAtrCapacity));
  atr = std::move(buffer);
  return true;
}

bool TScReader::Disconnect() {
  // In shared mode, the card is left powered, as the reader probe relies on; exclusive use
  // unpowers it.
  if (card_ != 0) SCardDisconnect(card_, exclusive_ ? SCARD_UNPOWER_CARD : SCARD_LEAVE_CARD);
  card_ = 0;
  return true;
}

bool TScReader::Transmit(const ShortText& command, ShortText& response) {
  response.clear();
  lastStatusWord_ = kNoAnswerStatusWord;

  // The send header uses the protocol from the latest Connect.
  SCARD_IO_REQUEST sendHeader{activeProtocol_, sizeof(SCARD_IO_REQUEST)};
  std::string received(kReceiveCapacity, '\0');
  DWORD receivedLength = kReceiveCapacity;
  if (command.size() < kShortestCommand) {
    lastResult_ = ToResult(SCARD_E_INVALID_PARAMETER);
  } else {
    lastResult_ = ToResult(SCardTransmit(
        card_, &sendHeader, reinterpret_cast<const unsigned char*>(command.data()), command.size(),
        nullptr, reinterpret_cast<unsigned char*>(received.data()), &receivedLength));
  }
  // A length larger than the buffer is reported as kInvalidResponseSize rather than trusted for
  // the resize.
  if (lastResult_ == 0 && receivedLength > kReceiveCapacity) {
    lastResult_ = kInvalidResponseSize;
  } else if (lastResult_ == 0) {
    received.resize(receivedLength);
    // JudgeResponse sets both the result and lastStatusWord_ from the received bytes.
    lastResult_ = JudgeResponse(received, response, lastStatusWord_);
  }

  if (lastResult_ == 0) return true;
  if (raiseErrors_) throw ECardError(LastErrorText());
  return false;
}

ShortText TScReader::LastErrorText() const {
  return ReaderErrorText(lastResult_, lastStatusWord_);
}

TransmitFunction TScReader::AsTransmitFunction() {
  return [this](const ShortText& command, ShortText& response, std::uint16_t& statusWord) {
    bool ok = Transmit(command, response);
    // The status word is read after each Transmit, so the caller also sees kNoAnswerStatusWord
    // when nothing came back.
    statusWord = lastStatusWord_;
    return ok;
  };
}

}  // namespace rudiv
