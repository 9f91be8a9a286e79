// Recovery record files as they may be found on disk: any bytes. A record that reads must write
// back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "operations/RecoveryRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  rudiv::RecoveryRecordData record;
  if (!rudiv::ParseRecoveryRecord(input, record)) return 0;
  std::string image;
  if (!rudiv::RecoveryRecordImage(record, image)) std::abort();
  rudiv::RecoveryRecordData again;
  if (!rudiv::ParseRecoveryRecord(image, again)) std::abort();
  if (again.kindName != record.kindName || again.serverUrl != record.serverUrl ||
      again.linkId != record.linkId || again.record.HeaderText != record.record.HeaderText ||
      again.record.FooterText != record.record.FooterText ||
      rudiv::RecordImage(again.record.Check) != rudiv::RecordImage(record.record.Check)) {
    std::abort();
  }
  return 0;
}
