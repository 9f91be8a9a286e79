#pragma once
// Result codes of the card application. Card result codes are status words or our own codes
// (kept in TClient::ResultCode); operation result codes come back through a result argument.
#include <cstdint>

#include "reader/CardChannel.h"

namespace rudiv {

// Our own card result codes, beside the card's status words.
inline constexpr std::uint16_t kCardNoAnswer = kNoAnswerStatusWord;  // nothing came back
inline constexpr std::uint16_t kCardNotRecognized = 0xFF00;          // not a payment card's ATR
inline constexpr std::uint16_t kCardNotPayment = 0xFF01;             // CardType is not 0x11
inline constexpr std::uint16_t kCardExchangeError = 0xFF02;          // wrong length or layout
inline constexpr std::uint16_t kCardNoInstruments = 0xFF03;          // empty instrument directory
inline constexpr std::uint16_t kCardNoRecovery = 0xFF08;  // the card's log forbids recovery
inline constexpr std::uint16_t kCardNoChannel = 0xFFFF;   // no exchange function

// Operation result codes.
inline constexpr std::uint16_t kOpLimitExceeded = 0xFE01;
inline constexpr std::uint16_t kOpCardFundsLow = 0xFE02;
inline constexpr std::uint16_t kOpAccountFundsLow = 0xFE03;
inline constexpr std::uint16_t kOpExpired = 0xFE04;
inline constexpr std::uint16_t kOpCardBlocked = 0xFE05;
inline constexpr std::uint16_t kOpNotPaymentCard = 0xFE06;
inline constexpr std::uint16_t kOpNotActive = 0xFE07;
inline constexpr std::uint16_t kOpBankRefused = 0xFE08;
inline constexpr std::uint16_t kOpOnlineNeeded = 0xFE09;
inline constexpr std::uint16_t kOpRecoveryRefused = 0xFE0B;
inline constexpr std::uint16_t kOpRecoveryNotNeeded = 0xFE0C;
inline constexpr std::uint16_t kOpCardNotAllowed = 0xFE0D;
inline constexpr std::uint16_t kOpRestricted = 0xFE0E;
inline constexpr std::uint16_t kOpNotPossibleNow = 0xFE0F;

inline constexpr std::uint16_t kSwSuccess = 0x9000;

}  // namespace rudiv
