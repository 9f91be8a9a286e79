// The payment and load journals of an instrument.
#include "card/Client.h"
#include "card/CommandBytes.h"

namespace rudiv {

using namespace cardbytes;

namespace {

constexpr int kLastRecordNumber = 255;  // record numbers are one byte

bool IsEndMark(std::uint8_t status) {
  return status == 0x00 || status == 0xFF;
}

// Operation types that never reach the payment journal view.
bool IsHiddenPayment(std::uint16_t opFlags) {
  const int type = opFlags & 0x07;
  return type == 3 || type == 6 || type == 7;
}

}  // namespace

bool TClient::ReadJournals(const TInstrument& instrument, bool loads, bool payments,
                           JournalRecords& journal) {
  journal.clear();
  const bool newer = IsNewerCard();
  const ShortText instrumentId = FieldBytes(instrument.InstrumentId);
  bool ok = true;

  for (const bool load : {true, false}) {
    if (load ? !loads : !payments) continue;
    ShortText a;
    const bool selected =
        newer ? SelectMf()
              : SendCommand(Hex("00 A4 08 00 02") + DirPath(instrument.DirIdValue()) + '\0', a,
                            kAnyLength);
    bool anyRead = false;
    const int length = load ? (newer ? 34 : 30) : (newer ? 44 : 31);
    const char p2 = load ? Char(0xA4) : Char(0xAC);
    for (int n = 1; selected && n <= kLastRecordNumber; ++n) {
      if (!SendCommand(
              ShortText{'\x00', Char(0xB2), Char(static_cast<std::uint8_t>(n)), p2, '\x00'}, a,
              length)) {
        break;
      }
      anyRead = true;
      TJournalEntry entry{};
      if (load) {
        if (IsEndMark(Byte(a, 1))) break;
        if (newer && Bytes(a, 31, 34) != instrumentId) continue;
        entry.IsLoad = 1;
        SetFieldWordLE(entry.OpFlags, Byte(a, 2));
        entry.Status = Byte(a, 1);
        SetFieldBytes(entry.Date, Bytes(a, 24, 26));
        SetFieldBytes(entry.Time, Bytes(a, 27, 28));
        SetFieldBytes(entry.BalanceBefore, Bytes(a, 5, 8));
        SetFieldBytes(entry.Amount, Bytes(a, 9, 12));
        SetFieldText(entry.Currency, Bytes(a, 13, 15));
      } else {
        if (IsEndMark(Byte(a, 29))) break;
        if (newer && Bytes(a, 32, 35) != instrumentId) continue;
        const std::uint16_t opFlags = Value16(a, 27);
        if (IsHiddenPayment(opFlags)) continue;
        entry.IsLoad = 0;
        SetFieldWordLE(entry.OpFlags, opFlags);
        entry.Status = Byte(a, 29);
        SetFieldBytes(entry.Date, Bytes(a, 3, 5));
        SetFieldBytes(entry.Time, Bytes(a, 6, 7));
        SetFieldBytes(entry.BalanceBefore, Bytes(a, 8, 11));
        SetFieldBytes(entry.Amount, Bytes(a, 23, 26));
        SetFieldText(entry.Currency, Bytes(a, 12, 14));
      }
      journal.push_back(entry);
    }
    if (!anyRead) ok = false;
  }
  return ok;
}

}  // namespace rudiv
