// Card answers through the whole card session: the answer to reset, 61xx and 6Cxx (the card that
// answers only its second application identifier), identification, instruments, journals,
// every purchase, account, load, recovery, lock and PIN command. The simulated card answers
// unless the input replaces, changes or loses its answer (FuzzedReader); the input also picks
// the commands in turn and the server's data they carry: its first byte is the length of that
// part, the rest decides the card's answers (so a seed of commands alone is a clean run with the
// simulated card). Whatever the card says, the session
// keeps its records in their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "FuzzedReader.h"
#include "card/Client.h"
#include "common/CardDates.h"
#include "receipts/ReceiptContent.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace {

using rudiv::ShortText;
using rudiv::fuzz::FuzzInput;

// One fixed moment serves as the demo cards' today, the client's clock and the terms' date and
// time, so every run sees the same dates.
constexpr rudiv::LocalDateTime kNow{2024, 6, 1, 12, 0, 0, 0};
// Same order as Cards::states, which the input indexes with a byte mod 4.
constexpr rudiv::vcard::CardProfileKind kKinds[] = {
    rudiv::vcard::CardProfileKind::Newer, rudiv::vcard::CardProfileKind::Older,
    rudiv::vcard::CardProfileKind::Plain, rudiv::vcard::CardProfileKind::SecondAid};

// The demo cards, made once; each run starts from a fresh copy in memory.
struct Cards {
  rudiv::vcard::CardState states[4];

  Cards() {
    for (int i = 0; i < 4; ++i) {
      rudiv::vcard::CardProfile profile;
      profile.kind = kKinds[i];
      profile.today = kNow;
      // Fails the whole fuzzer at its first use if a demo card cannot be built, instead of fuzzing
      // against a missing card.
      if (!rudiv::vcard::DemoCardState(profile, states[i])) std::abort();
    }
  }
};

const Cards& TheCards() {
  // Built at the first call and kept for the process, so the four demo cards are made once.
  static const Cards cards;
  return cards;
}

ShortText DateTime() {
  ShortText date;
  ShortText time;
  rudiv::ToCardDate(kNow, date);
  rudiv::ToCardTime(kNow, time);
  return date + time;
}

// Order terms: amount, currency, date, time, PIN threshold; either as an order would give them
// for an instrument of the card, or any bytes.
ShortText Terms(FuzzInput& in, const rudiv::InstrumentRecords& list) {
  // One byte value in four (remainder 3) takes the terms straight from the input.
  if (in.Byte() % 4 == 3) return in.Counted(24);
  ShortText terms;
  const std::uint32_t amount = in.Number() % 100000;
  // The amount, below 100000, goes in as four big-endian bytes: 12345 becomes 00 00 30 39.
  for (int shift = 24; shift >= 0; shift -= 8) terms.push_back(static_cast<char>(amount >> shift));
  // The first instrument's currency, or "UAH" with no instruments, forced to three bytes.
  ShortText currency = list.empty() ? ShortText("UAH") : list.front().CurrencyText();
  currency.resize(3, '\0');
  terms += currency + DateTime();
  terms += in.Bytes(4);
  // Cut or zero-padded so the terms are always 16 bytes.
  terms.resize(16, '\0');
  return terms;
}

const rudiv::TInstrument& Entry(FuzzInput& in, const rudiv::InstrumentRecords& list) {
  // A static empty instrument, so a reference stays valid when the card lists no instruments.
  static const rudiv::TInstrument empty{};
  if (list.empty()) return empty;
  return list[in.Byte() % list.size()];
}

// A trap makes libFuzzer record the input that broke a size rule as a crash.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Cards& cards = TheCards();
  FuzzInput whole(data, size);
  // in reads the commands and the server's data; whole, reached as answers after that part, feeds
  // the reader's card answers.
  FuzzInput in = whole.Part(whole.Byte());
  FuzzInput& answers = whole;
  std::unique_ptr<rudiv::vcard::RudivCard> card =
      rudiv::vcard::RudivCard::InMemory(cards.states[in.Byte() % 4]);
  // A constant random source, so the card's random bytes do not vary between runs of the same
  // input.
  card->SetRandomSource([](std::size_t count) { return std::string(count, '\x5A'); });
  rudiv::fuzz::FuzzedReader reader(*card);
  reader.Fuzz(&answers);

  // The client talks only through the reader, so every answer it gets can be a fuzzed one.
  rudiv::TClient client(reader.Transmit());
  client.Clock = [] { return kNow; };
  std::string atr;
  reader.Connect(atr);
  if (client.IdentifyCard(atr)) {
    Require(client.CardSerial.size() == 6 && client.CardGroup.size() == 4 &&
            client.NumberFormat.size() == 4 && client.OsText.size() <= 16 &&
            client.AppText.size() <= 16);
    client.CardNumberText();
  }
  rudiv::InstrumentRecords list;
  client.ReadInstruments(list);
  rudiv::OperationRecord saved{};

  // At most 24 commands, fewer when the command part runs out.
  for (int step = 0; step < 24 && !in.Empty(); ++step) {
    std::uint16_t opResult = 0;
    std::uint16_t completion = 0;
    ShortText out;
    rudiv::BankOutcome bank;
    rudiv::InstrumentRecords entries;
    // Cases 0 to 24 pick one command each; remainder 25 falls to the receipt case.
    switch (in.Byte() % 26) {
      case 0:
        client.ReadInstruments(list);
        break;
      case 1:
        if (!list.empty()) client.RefreshInstrument(list[in.Byte() % list.size()]);
        break;
      case 2: {
        rudiv::JournalRecords journal;
        const std::uint8_t which = in.Byte();
        // Bits 0 and 1 of one input byte give the two flags.
        client.ReadJournals(Entry(in, list), which & 1, which & 2, journal);
        break;
      }
      case 3:
        client.DaysToExpiry(list);
        client.CheckPaymentCard(opResult);
        break;
      case 4: {
        if (client.CardAuthData(out)) {
          std::string key;
          if (client.CardSessionKey(out, in.Counted(32), key)) Require(key.size() == 16);
        }
        break;
      }
      case 5:
        client.ChooseInstruments(Terms(in, list), entries);
        Require(entries.size() <= 16);
        break;
      case 6: {
        rudiv::BeginResult begun;
        const ShortText terms = Terms(in, list);
        if (client.BeginOperation(in.Counted(40), in.Counted(40), terms, Entry(in, list), begun)) {
          Require(begun.DataBlock.size() == 29);
        }
        break;
      }
      case 7:
        if (client.LastPurchaseState(out, opResult)) Require(out.empty() || out.size() == 66);
        break;
      case 8:
        client.StoreOrderTerms(in.Counted(24));
        break;
      case 9:
        client.InitPurchase(in.Counted(32), out, opResult);
        break;
      case 10:
        client.KeepServerAnswer(in.Counted(24), client.Operation);
        break;
      case 11:
        client.DebitPurse(in.Counted(24), out);
        break;
      case 12:
        client.CompletePurchase(in.Counted(32), completion);
        break;
      case 13:
        // saved feeds cases 14 and 22; before any snapshot it is the value-initialised record.
        client.SnapshotOperation(saved);
        break;
      case 14: {
        bool needed = false;
        client.LoadSavedOperation(saved);
        client.InitCorrection(out, needed);
        break;
      }
      case 15:
        client.CorrectPurse(in.Counted(12), out);
        break;
      case 16:
        client.ApplyCorrectionResult(in.Counted(28), completion);
        break;
      case 17: {
        const ShortText terms = in.Byte() % 4 == 3 ? in.Counted(8) : DateTime();
        client.AccountInstruments(terms, entries);
        // Both calls get the same terms and the same entries list.
        client.LoadInstruments(terms, entries);
        break;
      }
      case 18:
        client.BeginBalanceRequest(in.Counted(40), in.Counted(40), DateTime(), Entry(in, list),
                                   opResult, out);
        break;
      case 19: {
        rudiv::LoadBegin begun;
        if (client.BeginLoad(in.Counted(40), in.Counted(40), DateTime(), Entry(in, list), begun)) {
          Require(begun.LoadBlock.size() == 20);
        }
        break;
      }
      case 20: {
        const std::uint8_t which = in.Byte() % 3;
        const ShortText input = in.Counted(40);
        if (which == 0) client.InitAccountPayment(input, out, opResult);
        if (which == 1) client.InitBalanceRequest(input, out, opResult);
        if (which == 2) client.InitLoad(input, in.Number(), out, opResult);
        break;
      }
      case 21: {
        const std::uint8_t which = in.Byte() % 3;
        const ShortText input = in.Counted(40);
        if (which == 0) client.DebitAccount(input, out, bank);
        if (which == 1) client.CreditPurse(input, out, bank);
        if (which == 2) client.VerifyAmount(input, bank);
        // An outcome may be neither approved nor declined, never both.
        Require(!(bank.Approved && bank.Declined));
        break;
      }
      case 22:
        if (in.Byte() & 1) {
          client.RecoverAccountPayment(saved, out, bank);
        } else {
          client.RecoverLoad(saved, out, bank);
        }
        break;
      case 23: {
        std::string lock;
        // An odd byte locks with the client's own operation key; an even one with bytes from the
        // input.
        client.LockCard(in.Byte() & 1 ? client.OperationLockKey() : in.Counted(16), lock);
        break;
      }
      case 24: {
        ShortText block;
        int attemptsLeft = 0;
        if (rudiv::PinBlock(in.Counted(17), block)) {
          Require(block.size() == 8);
          if (in.Byte() & 1) {
            client.VerifyPin(block, Entry(in, list), attemptsLeft);
          } else {
            client.VerifyAccountPin(block, attemptsLeft);
          }
          // Whichever PIN check ran, the attempts left stay between -1 and 15.
          Require(attemptsLeft >= -1 && attemptsLeft <= 15);
        }
        // Runs whether or not the PIN block was accepted.
        client.ChangePin(Entry(in, list), in.Byte() & 1, in.Counted(24));
        break;
      }
      default: {
        const bool recovery = in.Byte() & 1;
        const std::string receipt = client.MakeReceiptText(
            recovery, in.Byte(), [](const rudiv::OperationRecord& record, bool again) {
              return rudiv::BuildReceipt(rudiv::ReceiptKind::OfflinePurchase, record, again);
            });
        Require(receipt.size() >= 2);
        client.CardResultText();
        break;
      }
    }
    // The card's identity fields keep their sizes after every command, including ones that failed.
    Require(client.CardSerial.size() == 6 && client.CardId.size() == 8 &&
            client.ExpiryDate.size() == 3 && client.CardGroup.size() == 4 &&
            client.CardType.size() == 4 && client.NumberFormat.size() == 4);
  }
  return 0;
}
