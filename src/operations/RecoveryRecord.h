#pragma once
// The recovery record: written just before an operation first changes the card or the account,
// deleted once the card's side of it is known. One left behind is what recovery finishes.
// File: <data folder><card number>.rec, six fields of a 2-byte length (low byte first) and the
// bytes: kind name, server URL, link identifier (8), operation record image (315), the record's
// header text, its footer text. A seventh field (12 bytes) tells when the record was written
// by our own clock and the server's recovery window; readers that predate it ignore it, as they
// ignore any bytes after the sixth field.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "card/CardRecords.h"
#include "common/ShortText.h"

namespace rudiv {

struct RecoveryRecordData {
  std::string kindName;  // "OfflinePurchase", "OnlinePurchase" or "Loading"
  std::string serverUrl;
  ShortText linkId;  // 8 bytes
  OperationRecord record;
  // Milliseconds of local time when the record was written, and the recovery window the server
  // gave in seconds (-1: none); writtenMs is absent in a record written without them.
  std::optional<std::int64_t> writtenMs;
  std::int32_t windowSeconds = -1;
};

// The server keeps an interrupted operation recoverable at least this long, in minutes.
inline constexpr std::int32_t kMinRecoveryMinutes = 20;

// When the server stops recovering the operation, by the clock that wrote the record: the
// window it gave, but at least kMinRecoveryMinutes (the advice after a failure promises that).
// Nothing when the record does not say when it was written.
std::optional<std::int64_t> RecoveryWindowEndOf(const RecoveryRecordData& data);

// A record is a few hundred bytes; a file far larger is not one of ours and is not read, and no
// larger record is written.
inline constexpr std::size_t kMaxRecoveryRecordBytes = 64 * 1024;

enum class RecordRead {
  Missing,     // the card has no record
  Read,        // the record was read
  Unreadable,  // a record is there but it cannot be read or makes no sense: never "no record"
};

// The record file of a card: folder + card number text + ".rec".
std::string RecoveryRecordPath(std::string_view folder, std::string_view cardNumberText);

// The file's bytes; false when a field is too long for its length prefix.
bool RecoveryRecordImage(const RecoveryRecordData& data, std::string& image);
// Reads the fields in order; false when one is missing or short, the link identifier is not 8
// bytes, the record image not 315, or the kind name is not one of the three.
bool ParseRecoveryRecord(std::string_view image, RecoveryRecordData& data);

// Writes the record whole: a new file, flushed to disk, renamed over the old one, so a crash
// leaves the old record or the new one and never a torn one. The result is true only when the
// record is on disk for good; otherwise no part of the new record is left and it is false.
bool WriteRecoveryRecord(const std::string& path, const RecoveryRecordData& data);
// Reads the card's record without taking it from anyone (read-only, no lock): data is set only
// when the result is Read.
RecordRead ReadRecoveryRecord(const std::string& path, RecoveryRecordData& data);
// Deletes the card's record if present; false when it exists and could not be deleted. The
// deletion is not flushed to disk: it is the last step of its operation, so a record that a
// power loss brings back is the record a crash just before the deletion leaves, and recovery
// finds that operation finished. Flushing would only narrow that window, at a disk wait in
// every operation.
bool DeleteRecoveryRecord(const std::string& path);

}  // namespace rudiv
