#include "operations/RecoveryRecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "common/Bytes.h"
#include "common/Files.h"

namespace rudiv {

namespace {

constexpr std::array<std::string_view, 3> kKindNames = {"OfflinePurchase", "OnlinePurchase",
                                                        "Loading"};
constexpr std::size_t kLinkIdSize = 8;
// The places of the two texts at the start of the record image: the texts travel as fields 5
// and 6, so the image holds zeros there.
constexpr std::size_t kTextSlotsSize = 8;
// Field 7: the time written (8 bytes) and the recovery window (4 bytes), low byte first.
constexpr std::size_t kTimingSize = 12;

bool PutField(std::string& out, std::string_view bytes) {
  if (bytes.size() > 0xFFFF) return false;
  PutLittleEndian16(out, static_cast<std::uint16_t>(bytes.size()));
  out += bytes;
  return true;
}

bool TakeField(std::string_view& rest, std::string_view& field) {
  if (rest.size() < 2) return false;
  const std::size_t length = ReadLittleEndian16(rest.data());
  if (rest.size() - 2 < length) return false;
  field = rest.substr(2, length);
  rest.remove_prefix(2 + length);
  return true;
}

// Anything under the record's name counts, a folder or a dangling link included: it is not "no
// record".
bool RecordPresent(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsKindName(std::string_view name) {
  for (std::string_view known : kKindNames) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

std::optional<std::int64_t> RecoveryWindowEndOf(const RecoveryRecordData& data) {
  if (!data.writtenMs) return std::nullopt;
  const std::int64_t window =
      std::max<std::int64_t>(data.windowSeconds, std::int64_t{kMinRecoveryMinutes} * 60);
  return *data.writtenMs + window * 1000;
}

std::string RecoveryRecordPath(std::string_view folder, std::string_view cardNumberText) {
  std::string path(folder);
  path += cardNumberText;
  path += ".rec";
  return path;
}

bool RecoveryRecordImage(const RecoveryRecordData& data, std::string& image) {
  TOperationCheck check = data.record.Check;
  std::memset(&check, 0, kTextSlotsSize);
  std::string out;
  if (!PutField(out, data.kindName) || !PutField(out, data.serverUrl) ||
      !PutField(out, data.linkId) || !PutField(out, RecordImage(check)) ||
      !PutField(out, data.record.HeaderText) || !PutField(out, data.record.FooterText)) {
    return false;
  }
  if (data.writtenMs) {
    std::string timing;
    const auto written = static_cast<std::uint64_t>(*data.writtenMs);
    PutLittleEndian32(timing, static_cast<std::uint32_t>(written));
    PutLittleEndian32(timing, static_cast<std::uint32_t>(written >> 32));
    PutLittleEndian32(timing, static_cast<std::uint32_t>(data.windowSeconds));
    PutField(out, timing);
  }
  image = std::move(out);
  return true;
}

bool ParseRecoveryRecord(std::string_view image, RecoveryRecordData& data) {
  std::string_view fields[6];
  for (std::string_view& field : fields) {
    if (!TakeField(image, field)) return false;
  }
  if (!IsKindName(fields[0]) || fields[2].size() != kLinkIdSize) return false;
  TOperationCheck check;
  if (!RecordFromImage(check, fields[3])) return false;
  std::memset(&check, 0, kTextSlotsSize);
  data.kindName = std::string(fields[0]);
  data.serverUrl = std::string(fields[1]);
  data.linkId = ShortText(fields[2]);
  data.record.Check = check;
  data.record.HeaderText = std::string(fields[4]);
  data.record.FooterText = std::string(fields[5]);
  data.writtenMs.reset();
  data.windowSeconds = -1;
  std::string_view timing;
  if (TakeField(image, timing) && timing.size() == kTimingSize) {
    const std::uint64_t written = ReadLittleEndian32(timing.data()) |
                                  std::uint64_t{ReadLittleEndian32(timing.data() + 4)} << 32;
    data.writtenMs = static_cast<std::int64_t>(written);
    data.windowSeconds = static_cast<std::int32_t>(ReadLittleEndian32(timing.data() + 8));
  }
  return true;
}

bool WriteRecoveryRecord(const std::string& path, const RecoveryRecordData& data) {
  std::string image;
  if (!RecoveryRecordImage(data, image) || image.size() > kMaxRecoveryRecordBytes) return false;
  const AtomicWrite write = WriteFileAtomically(path, image);
  if (write.durable) return true;
  // A record that a power loss may take away protects nothing: the operation must not start.
  if (write.written) DeleteFileDurably(path);
  return false;
}

RecordRead ReadRecoveryRecord(const std::string& path, RecoveryRecordData& data) {
  if (!RecordPresent(path)) return RecordRead::Missing;
  std::string image;
  // Read-only and without a lock: a record that another copy of the program holds, or that
  // this user may only read, is still read rather than taken for no record.
  if (!ReadWholeFile(path, image, FileOpenMode::ReadOnlyShared, kMaxRecoveryRecordBytes)) {
    return RecordPresent(path) ? RecordRead::Unreadable : RecordRead::Missing;
  }
  RecoveryRecordData read;
  if (!ParseRecoveryRecord(image, read)) return RecordRead::Unreadable;
  data = std::move(read);
  return RecordRead::Read;
}

bool DeleteRecoveryRecord(const std::string& path) {
  return DeleteFileIfExists(path);
}

}  // namespace rudiv
