#pragma once
// The client's side of the operation link for tests of the simulated server: the simulated card
// behind the in-process channel, driven command by command the way the card application drives
// it, and the client's packet builder and parser on a link.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "TestBytes.h"
#include "server/Packets.h"
#include "server/PacketsOrder.h"
#include "testserver/PaymentServer.h"
#include "vcard/InProcessChannel.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv::testserver::testing {

using rudiv::testing::TempFolder;

// Bytes from spaced hexadecimal text ("E0 50 01 01 18").
inline std::string Hex(const std::string& text) {
  return rudiv::testing::Bytes(text);
}

// A demo card in its file, in a reader, and the commands of the operations.
class CardSide {
 public:
  CardSide(const std::string& cardFile, vcard::CardProfileKind kind);

  vcard::RudivCard& Engine() { return *card_; }
  vcard::InProcessChannel& Channel() { return *channel_; }
  const std::string& Serial() const { return card_->State().serial; }
  std::uint32_t Balance(std::size_t instrument) const {
    return card_->State().instruments[instrument].balance;
  }

  // One command; the answer's data and its status word.
  std::string Send(const std::string& command, std::uint16_t& sw);
  // One command that must succeed.
  std::string Must(const std::string& command);

  // 26 bytes: card id, serial, 00, expiry, a fresh challenge.
  std::string AuthData();
  // The link key by INTERNAL AUTHENTICATE, as the card application computes it.
  std::string LinkKey(const std::string& authData, const std::string& serverData);
  // Newer cards: selects the instrument by its directory entry (0-based).
  void SelectInstrument(std::size_t index);
  void VerifyPin(bool account, const std::string& digits);

  // The 29-byte data block of the first request (only class and serial matter to the server).
  std::string DataBlock(std::uint8_t payClass) const;
  // The request blocks built from the card's answers, in the layouts the server receives.
  std::string InitPurchase(const std::string& df09, std::uint16_t& sw);
  std::string InitAccount(std::uint8_t payClass, std::uint32_t amount, const std::string& date,
                          const std::string& time, const std::string& df42, std::uint16_t& sw);
  // The load block of the load request; the packet layer writes the amount into it (DF52).
  std::string LoadBlock();
  std::string InitLoad(const std::string& df53, std::uint32_t amount, const std::string& date,
                       const std::string& time, std::uint16_t& sw);
  std::string LockResponse(const std::string& key);

 private:
  std::unique_ptr<vcard::RudivCard> card_;
  std::unique_ptr<vcard::InProcessChannel> channel_;
};

// The client's packet code on one link, talking to a server through `send`.
class ClientLink {
 public:
  using Send = std::function<std::string(const std::string& request)>;

  explicit ClientLink(Send send) : send_(std::move(send)) {}

  // Starts from an order or account/loading document: a fresh link with its identifier.
  void StartFrom(const std::string& document);
  // Keeps only the link identifier, as a recovery starts.
  void Restart();
  void SetKey(const std::string& key16);

  // Builds, sends and parses; false when the reply does not parse.
  bool Exchange(const TTxdPacket& request, TRxdPacket& reply);
  // The last request as sent and the last reply as received.
  const std::string& LastRequest() const { return lastRequest_; }
  const std::string& LastReply() const { return lastReply_; }

  ServerLink link;
  bool enciphered = false;

 private:
  Send send_;
  std::string lastRequest_;
  std::string lastReply_;
};

// A DF7E refusal in the reply: its code, or 0 when there is none.
std::uint32_t RefusalCode(const TRxdPacket& reply, std::uint16_t* qualifier = nullptr);
// A request with one block item.
TTxdPacket RequestWith(PacketTag tag, const std::string& value);

}  // namespace rudiv::testserver::testing
