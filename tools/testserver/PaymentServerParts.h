#pragma once
// What the pieces of the simulated server share: the codes and states of the operation link,
// small byte helpers, and the records of an answer and of a keyed link.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "common/Bytes.h"
#include "common/CardDates.h"
#include "common/Numbers.h"
#include "server/Packets.h"
#include "testserver/PaymentServer.h"
#include "testserver/ServerPackets.h"
#include "vcard/engine/ByteFields.h"
#include "vcard/engine/CardCrypto.h"

namespace rudiv::testserver {

using vcard::Be16;
using vcard::Be32;
using vcard::Bytes;
using vcard::CheckTrailingMac;
using vcard::DWord;
using vcard::MacDomain;
using vcard::Word;

// Server refusal codes.
inline constexpr std::uint32_t kDataError = 1;
inline constexpr std::uint32_t kRefusedProcessing = 6;
inline constexpr std::uint32_t kSecureLinkError = 7;
inline constexpr std::uint32_t kCardNotAccepted = 8;
inline constexpr std::uint32_t kLinkUnknown = 9;
inline constexpr std::uint32_t kRecoveryRefused = 0xFE0B;
inline constexpr std::uint32_t kRecoveryNotNeeded = 0xFE0C;

// Bank status words the card understands.
inline constexpr std::uint16_t kApproved = 0x9000;
inline constexpr std::uint16_t kDeclined = 0x9701;
inline constexpr std::uint16_t kAccountShort = 0x9711;

inline constexpr std::uint8_t kKeyVersion = 0x01;
inline constexpr std::uint8_t kPurseClass = 0x08;
inline constexpr std::uint8_t kCheckClass = 0x09;
inline constexpr std::uint8_t kAccountClass = 0x0A;
inline constexpr std::uint8_t kBalanceClass = 0x0B;
inline constexpr std::uint8_t kLoadClass = 0x80;

// Status bytes of the card's records.
inline constexpr std::uint8_t kPurchaseDebited = 0x1F;
inline constexpr std::uint8_t kPurchaseCompleted = 0x0F;
inline constexpr std::uint8_t kPaymentCompleted = 0x0F;
inline constexpr std::uint8_t kLoadCredited = 0x1F;
inline constexpr std::uint8_t kMoneyGivenBack = 0x20;

inline constexpr std::uint16_t kCompletionCode = 0x0001;
inline constexpr std::uint16_t kKeepDebit = 0x0001;
inline constexpr std::uint16_t kGiveBack = 0x0002;
inline constexpr std::uint16_t kCollectionNumber = 1;

// The operation states kept in the ledger.
inline constexpr const char* kCreated = "created";
inline constexpr const char* kOpened = "opened";
inline constexpr const char* kIdentified = "identified";
inline constexpr const char* kConfirmed = "confirmed";
inline constexpr const char* kApprovedState = "approved";
inline constexpr const char* kDebitedState = "debited";
inline constexpr const char* kBanked = "banked";
inline constexpr const char* kLogged = "logged";
inline constexpr const char* kCompleted = "completed";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kBlocking = "blocking";
inline constexpr const char* kBlocked = "blocked";
inline constexpr const char* kCancelled = "cancelled";
inline constexpr const char* kCorrecting = "correcting";
inline constexpr const char* kCorrected = "corrected";
inline constexpr const char* kRecovered = "recovered";

inline const std::string kAllFf(4, '\xFF');

std::string LeDWord(std::uint32_t v);
std::string Zeros(std::size_t n);

// Until a purchase is approved or the bank is asked, nothing of the operation can have moved
// money, and it may start again from its beginning. After that the card may debit at any
// moment; only a recovery may touch the operation then, never a second run.
bool BeforeMoney(const OperationRow& op);
bool IsPurchaseClass(int payClass);
// The step a request asks for, by the first item it carries.
Step Classify(const TRxdPacket& p);
// Receipt data of a completion or a correction: date and time of the order, a reference, the
// collection and receipt numbers and the terminal.
std::string ReceiptData(const OperationRow& op, std::uint32_t terminalId);
// A request lost on its way in: the server never acts on it.
bool LostUnseen(const Fault& fault);
// How a fault changes the delivery of the answer.
void Deliver(const Fault& fault, HttpOutcome& outcome);
const char* ReplyFaultText(ReplyFault fault);
// The value of a block item, empty when it is missing.
std::string Block(const TRxdPacket& p, PacketTag tag);

// What the link answers: items, a refusal (DF7E) or, for what cannot be read, a refusal in the
// header.
struct PaymentServer::Answer {
  enum class Kind { Items, Refusal, HeaderRefusal };
  Kind kind = Kind::Items;
  TTxdPacket items;
  std::uint32_t code = 0;
  std::uint16_t qualifier = 0;
  std::string outcome;  // for the exchange log

  static Answer Reply(TTxdPacket items, std::string outcome = "answered") {
    Answer a;
    a.items = std::move(items);
    a.outcome = std::move(outcome);
    return a;
  }
  static Answer Refuse(std::uint32_t code, std::string why, std::uint16_t qualifier = 0) {
    Answer a;
    a.kind = Kind::Refusal;
    a.code = code;
    a.qualifier = qualifier;
    a.outcome = "refused " + CardinalToText(code) + "/" + CardinalToText(qualifier) + ": " + why;
    return a;
  }
  static Answer Unreadable(std::string why) {
    Answer a;
    a.kind = Kind::HeaderRefusal;
    a.code = kDataError;
    a.outcome = "unreadable: " + why;
    return a;
  }
};

// A keyed link: what the server knows after a link opening. Kept in memory only.
struct PaymentServer::Session {
  std::string linkKey;
  std::string macKey;
  std::string serial;
  bool counterSeen = false;
  std::uint32_t lastCounter = 0;
};

}  // namespace rudiv::testserver
