#pragma once
// The simulated card's keys and signatures, shared by the card and the simulated server. The
// client carries the bytes below without looking into them; only the card and the server give
// them meaning. Byte positions count from 1; numbers are most significant byte first; "MAC"
// is a 4-byte CardMac (below) and always the last 4 bytes of its message.
//
// Keys. Both card keys are two-key triple DES, derived from the issuer's master key (16 bytes,
// a setting of the card file and of the server) and the card serial S (6 bytes):
//   D = S || tag, tag "AU" (41 55) for the authentication key, "MC" (4D 43) for the MAC key;
//   key = E(master, D) || E(master, D xor FF..FF)      E = triple DES of one block.
// The MAC key is not derived from the authentication key: INTERNAL AUTHENTICATE enciphers any
// block it is given, so anything computed with that key could be forged through the card.
//
// INTERNAL AUTHENTICATE (00 88 00 48 08 X 00) answers E(auth key, X). The link key of a card
// with authentication data A (26 bytes: card id 1-8, serial 9-14, 00, expiry 16-18, challenge
// 19-26) and server data B (26 bytes, only 19-26 used):
//   R1 = E(auth, A19-26 xor B19-26), R2 = E(auth, R1 xor A1-8), link key = R1 || R2.
//
// CardMac(domain, ATC, payload) = the first 4 bytes of the last block of triple DES CBC (zero
// vector) under the MAC key over: domain (1) || S (6) || ATC (2) || payload || 80 || 00 up to a
// multiple of 8. ATC is the card's transaction counter of the transaction the message belongs
// to (given in its initialisation answer); the server's messages echo it in bytes 1-2.
//
// Purchase from the card (purse or check), current instrument:
//  E0 50 01 P2 (init), input 14 bytes (P2 00) or 24 (P2 01): 1 key version, 2 00, 3-6 amount,
//    7-9 currency, 10-12 date, 13-14 time; long form: 15 00, 16 01, 17-20 terminal id, 21-24 00.
//  Answer (43): 1 key version 01, 2 algorithm 01, 3-4 instrument type (01 00 purse, 81 00
//    check), 5-8 card group, 9 instrument number, 10-13 balance, 14-16 instrument currency,
//    17-22 serial, 23-24 ATC, 25-28 instrument id, 29-31 instrument expiry, 32-33 purse debit
//    number the debit will take, 34-35 00 00, 36-39 day payment total so far, 40-43 MAC
//    (domain 01) over bytes 1-49 of the 53-byte purchase data that reaches the server (DF0A).
//  E0 54 (debit), input DF0B (18): 1-2 ATC, 3-6 amount, 7-10 server reference, 11-14 00,
//    15-18 MAC (02) over 1-14. Wrong MAC: 9302. Answer (10): 1-2 debit number, 3-6 balance
//    after, 7-10 MAC (03) over 1-6.
//  E0 5C (completion), input DF0D 1-6: 1-2 completion code, 3-6 MAC (04) over 1-2. Wrong MAC:
//    9622. No answer data.
//  E0 50 02 00 00 (correction state, 56): 1-6 serial, 7-10 instrument id, 11-13 currency,
//    14-15 ATC of the last purchase, 16 its status, 17 its flags, 18-21 balance before it,
//    22-25 its amount, 26-27 its debit number (0: not debited), 28 00, 29-32 balance now,
//    33-36 server reference, 37-39 date, 40-41 time, 42-45 MAC of the debit answer (zeros
//    without a debit), 46-52 00, 53-56 MAC (05) over 1-52 with the purchase's ATC.
//  E0 52 01 (correction), input DF13 (6): 1-2 action 00 01 (keep the debit: the purchase is
//    complete) or 00 02 (give the amount back to the instrument), 3-6 MAC (06) over 1-2 with the
//    purchase's ATC. Wrong MAC: 962B. Answer (10): 1-2 action, 3-6 balance after, 7-10 MAC
//    (07) over 1-6.
//
// Payment from the account and balance request, current instrument (hryvnia only):
//  E0 50 05 P2 (init), input account block (14) and, for P2 01, DF42 (10): 1 key version, 2 01,
//    3-6 terminal id, 7-10 00. Answer (43): as the purchase answer, with 32-33 00 00; its MAC
//    (11) covers bytes 1-51 of the 55-byte account data that reaches the server (DF43).
//  E0 5E (bank answer to a payment), input DF40 (32): 1-2 ATC, 3-4 the bank's status word
//    (SW1 90 to 9F), 5-8 amount, 9-12 order id (bytes 1-4 of the order terms DF58), 13-20
//    bank reference, 21-28 00, 29-32 MAC (12) over 1-28. Wrong MAC: 962B and nothing logged.
//    The card answers with the bank's status word and logs it.
//  E0 56 (bank answer to a balance request), input DF44 (22): 1-2 ATC, 3-4 bank status word,
//    5-8 account balance, 9-18 00, 19-22 MAC (14) over 1-18. Wrong MAC: 9623. Answer: the
//    balance (4) with 9000, else the bank's status word alone.
//
// Payment record (66), E0 32 00 00 (last purchase from the card) and E0 32 00 01 (last payment
// from the account): 1-2 class (08 00 purse, 09 00 check, 0A 00 account), 3-8 serial, 9-12
// instrument id, 13-15 currency, 16-19 amount, 20-23 balance before, 24-27 balance after,
// 28-30 date, 31-32 time, 33-34 ATC, 35-37 00, 38-41 order id (FF FF FF FF until known),
// 42-49 reference, 50 flags (02 payment from the account, 20 money given back), 51 00,
// 52 status (01 initialised, 1F debited and not completed, 0F completed, 0E refused by the
// bank), 53-54 status word (account: the bank's, 94 06 until it came; purse: 90 00 once
// debited, 94 06 before), 55-56 debit number (0: no money taken), 57-60 terminal id, 61-62 00,
// 63-66 MAC (13) over 1-62.
//
// Loading, current instrument (hryvnia only):
//  E0 30 00 00 03 currency 00 (load state, 24): 1-2 next load number, 3-6 instrument id,
//    7-12 serial, 13-16 balance, 17-20 largest balance, 21-24 largest load.
//  E0 50 00 (init), input the 41-byte block the client builds from DF53 (33): DF53 1-4 bank
//    operation number, 5-8 load id (the card logs 5-7; the server makes them bytes 5-7 of the
//    order terms DF58), 9-12 for the server only, 13 key version, 14-21 bank reference, 22-23
//    load number, 24-33 00. Answer (38): 1-2 instrument type, 3-6 card group, 7 key version,
//    8-11 balance before, 12-14 currency, 15-20 serial, 21-22 ATC, 23-26 instrument id, 27-28
//    load number, 29-30 00, 31-33 instrument expiry, 34 00, 35-38 MAC (21) over the 57-byte
//    load data that reaches the server (DF54) without its bytes 9-12 and its MAC (49 bytes).
//  E0 52 00 (bank answer to a load), input DF55 (14): 1-2 ATC, 3-4 bank status word, 5-10
//    bank reference, 11-14 MAC (22) over 1-10. Wrong MAC: 962B and nothing logged. With 9000
//    (credited) the answer (12) is 1-2 load number, 3-6 balance after, 7-8 ATC, 9-12 MAC (23)
//    over 1-8; otherwise only the logged status word.
//  Load record (65), E0 32 01 01: 1-2 80 00, 3-8 serial, 9-12 instrument id, 13-15 currency,
//    16-19 amount, 20-23 balance before, 24 status (01 initialised, 1F credited, 1E refused),
//    25-28 balance after, 29-31 date, 32-33 time, 34-35 ATC, 36-38 00, 39-41 load id, 42-49
//    bank reference (DF53), 50-51 load number, 52-53 status word (the bank's, 94 06 until it
//    came), 54-59 bank reference (DF55), 60-61 00, 62-65 MAC (24) over 1-61.
//
// Lock (E0 82 00 P2 09 key 00, key = date, time, 4 bytes): the card blocks itself. Header (8):
// 1-6 serial, 7-8 ATC. Record (27) per instrument: 1-4 instrument id, 5-7 currency, 8-11
// balance, 12-16 key 1-5, 17 01, 18-21 key 6-9, 22-23 00, 24-27 MAC (31) over header ||
// record 1-23. Newer cards: P2 = instrument number, header + its record (35). Older cards:
// P2 00, header + DF01 record + DF02 record (62); an absent instrument gives 27 zero bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace rudiv::vcard {

inline constexpr std::size_t kCardKeySize = 16;
inline constexpr std::size_t kCardMacSize = 4;

struct CardKeys {
  std::string auth;  // INTERNAL AUTHENTICATE, link key
  std::string mac;   // CardMac
};

// Signature domains: one per kind of message, so that no MAC can stand for another message.
enum class MacDomain : std::uint8_t {
  PurchaseInit = 0x01,
  DebitApproval = 0x02,
  DebitProof = 0x03,
  Completion = 0x04,
  CorrectionState = 0x05,
  CorrectionOrder = 0x06,
  CorrectionProof = 0x07,
  AccountInit = 0x11,
  AccountAnswer = 0x12,
  PaymentRecord = 0x13,
  BalanceAnswer = 0x14,
  LoadInit = 0x21,
  CreditAnswer = 0x22,
  CreditProof = 0x23,
  LoadRecord = 0x24,
  LockRecord = 0x31,
};

// Empty keys when the master key is not 16 bytes or the serial not 6.
CardKeys DeriveCardKeys(std::string_view masterKey, std::string_view serial);

// E(key, block) for one 8-byte block; empty on a wrong size.
std::string EncipherBlock(std::string_view key16, std::string_view block8);

// The 16-byte link key; empty when either data block is shorter than 26 bytes.
std::string LinkKey(std::string_view authKey, std::string_view cardAuthData,
                    std::string_view serverData);

std::string CardMac(std::string_view macKey, MacDomain domain, std::string_view serial,
                    std::uint16_t atc, std::string_view payload);

// True when the last 4 bytes of message are the CardMac of the bytes in front of them.
bool CheckTrailingMac(std::string_view macKey, MacDomain domain, std::string_view serial,
                      std::uint16_t atc, std::string_view message);

}  // namespace rudiv::vcard
