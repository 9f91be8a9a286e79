/*
 * Given a parsed reply, this asks GetBlock for each tag from 0xDF00 through 0xDF7F, then runs
 * every typed getter into fresh locals, and stops the process with a trap when any result breaks
 * its bound.
 */
#pragma once
// Reads every value a parsed reply offers, so that the sanitizers see each getter's reads.
#include "server/Packets.h"

namespace rudiv {

inline void TouchEveryGetter(const TRxdPacket& reply) {
  std::string block;
  for (std::uint16_t tag = 0xDF00; tag <= 0xDF7F; ++tag) {
    GetBlock(reply, static_cast<PacketTag>(tag), block);
  }
  TTlvUrl url;
  TTlvInvoice invoice;
  TTlvVendor vendor;
  TTlvIccLockResp lock;
  TlvTiming timing;
  std::uint32_t value = 0;
  std::uint16_t qualifier = 0;
  ShortText note;
  HasOperationCode(reply, 100);
  GetUrl(reply, url);
  GetInvoice(reply, invoice);
  GetVendor(reply, vendor);
  GetLockResponse(reply, lock);
  GetTiming(reply, timing);
  GetResult(reply, value, qualifier);
  GetStatus(reply, value);
  GetFinalStatus(reply, value);
  GetNote(reply, note);
  // The invoice block must be exactly 16 bytes, while the texts only have upper limits: 255
  // characters, or 96 for the note.
  if (url.text.size() > 255 || invoice.text.size() > 255 || vendor.text.size() > 255 ||
      invoice.block.size() != 16 || note.size() > 96 || reply.refusalText.size() > 255) {
    __builtin_trap();
  }
}

}  // namespace rudiv
