#pragma once
// The server's books in SQLite: every operation (order, account request, loading) with its
// progress, the card holders' accounts, the money entries, the clients' failure notices and a
// line per exchange. Everything survives a restart; link keys do not (they live in memory, and a
// restarted server is reached again through a new link opening, as a recovery does).
//
// Binary values (link identifiers, serials, dates) are stored as lower-case hexadecimal so that
// the file can be read with any SQLite shell.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rudiv::testserver {

enum class OperationKind { Order, Account, Loading };

const char* KindName(OperationKind kind);

// One operation, keyed by its link identifier.
struct OperationRow {
  std::int64_t id = 0;  // also the order identifier the card keeps (order terms bytes 1 to 4)
  std::string link;     // 8 bytes
  OperationKind kind = OperationKind::Order;
  std::string state = "created";
  std::uint32_t orderNumber = 0;
  std::int64_t amount = 0;   // order amount; a loading's amount once asked
  std::string description;   // cp1251
  std::string text1, text2;  // merchant or issuer texts, cp1251
  std::string url;           // the operation URL the document names
  std::string issuer;        // documents: the 8 hex digits they were asked with
  std::string serial;        // 6 bytes, from the link opening
  int payClass = 0;          // 0x08 purse, 0x09 check, 0x0A account, 0x0B balance, 0x80 load
  int atc = -1;              // the card's transaction counter of the operation
  std::uint32_t instrumentId = 0;
  std::string termsDate;  // 3 bytes sent to the card with the order
  std::string termsTime;  // 2 bytes
  std::uint16_t bankStatus = 0;
  std::uint16_t loadNumber = 0;
  std::string correction;  // "keep" or "give-back" once decided
  std::int64_t clientStatus = 0;
  std::int64_t createdAt = 0;  // server clock, milliseconds
  std::int64_t updatedAt = 0;

  bool operator==(const OperationRow&) const = default;
};

struct AccountRow {
  std::string serial;  // 6 bytes
  std::int64_t balance = 0;
  bool blocked = false;
};

// Entry kinds.
inline constexpr const char* kPursePayment = "purse-payment";      // card purse to merchant
inline constexpr const char* kAccountPayment = "account-payment";  // account to merchant
inline constexpr const char* kLoad = "load";                       // account to card

struct EntryRow {
  std::int64_t id = 0;
  std::string link;
  std::string serial;
  std::string kind;
  std::int64_t amount = 0;
  std::string state;  // "done" or "reversed"
  std::int64_t at = 0;
};

struct NoticeRow {
  std::int64_t id = 0;
  std::string link;
  std::uint32_t code = 0;
  std::uint16_t cardStatus = 0;
  bool enciphered = false;
  std::int64_t at = 0;
};

struct ExchangeRow {
  std::int64_t id = 0;
  std::string link;
  std::string step;
  std::string outcome;
  std::int64_t at = 0;
};

class Ledger {
 public:
  ~Ledger();
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // Opens or creates the ledger file (":memory:" for a ledger that lives only as long as the
  // object); null with a reason when it cannot be used.
  static std::unique_ptr<Ledger> Open(const std::string& path, std::string& error);

  // ---- operations
  // Stores a new operation; its id is filled in. False when the link is taken.
  bool CreateOperation(OperationRow& row);
  bool FindOperation(const std::string& link, OperationRow& row);
  bool UpdateOperation(const OperationRow& row);
  std::vector<OperationRow> Operations();

  // ---- accounts: an account is opened with openingBalance the first time a card is seen
  AccountRow Account(const std::string& serial, std::int64_t openingBalance);
  bool SetAccount(const AccountRow& row);
  std::vector<AccountRow> Accounts();

  // ---- money; each call is one transaction, and a link holds at most one entry of a kind
  // Takes amount from the card holder's account (kinds account-payment and load). False, with
  // nothing changed, when the balance is short or the link already has such an entry.
  bool TakeFromAccount(const std::string& link, const std::string& serial, const char* kind,
                       std::int64_t amount, std::int64_t openingBalance);
  // Records money the card paid out of its purse. False when the link already has one.
  bool RecordPursePayment(const std::string& link, const std::string& serial, std::int64_t amount);
  // Marks the link's entry of that kind reversed and gives an account its money back. False
  // when there is no such entry in force.
  bool ReverseEntry(const std::string& link, const char* kind);
  // The link's entry of that kind, whatever its state.
  bool FindEntry(const std::string& link, const char* kind, EntryRow& row);
  std::vector<EntryRow> Entries();

  // ---- notices and exchanges
  void AddNotice(const NoticeRow& row);
  std::vector<NoticeRow> Notices();
  void AddExchange(const ExchangeRow& row);
  std::vector<ExchangeRow> Exchanges();

  // Empties the books: afterwards the ledger is as a new one, identifiers from 1 again.
  bool Clear();

  // The clock of the rows' times (milliseconds); the server installs its own.
  void SetClock(std::function<std::int64_t()> now) { now_ = std::move(now); }

  // The connection and the statements kept for reuse; one caller at a time.
  struct Db;

 private:
  explicit Ledger(std::unique_ptr<Db> db);
  std::int64_t Now() const;
  bool Begin();
  bool Commit();
  void Rollback();
  bool HasEntry(const std::string& link, const char* kind);

  std::unique_ptr<Db> db_;
  std::function<std::int64_t()> now_;
};

}  // namespace rudiv::testserver
