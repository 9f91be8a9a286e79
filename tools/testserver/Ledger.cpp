#include "testserver/Ledger.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>

#include "common/Numbers.h"

namespace rudiv::testserver {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  link TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  state TEXT NOT NULL,
  order_number INTEGER NOT NULL DEFAULT 0,
  amount INTEGER NOT NULL DEFAULT 0,
  description BLOB NOT NULL DEFAULT x'',
  text1 BLOB NOT NULL DEFAULT x'',
  text2 BLOB NOT NULL DEFAULT x'',
  url TEXT NOT NULL DEFAULT '',
  issuer TEXT NOT NULL DEFAULT '',
  serial TEXT NOT NULL DEFAULT '',
  pay_class INTEGER NOT NULL DEFAULT 0,
  atc INTEGER NOT NULL DEFAULT -1,
  instrument_id INTEGER NOT NULL DEFAULT 0,
  terms_date TEXT NOT NULL DEFAULT '',
  terms_time TEXT NOT NULL DEFAULT '',
  bank_status INTEGER NOT NULL DEFAULT 0,
  load_number INTEGER NOT NULL DEFAULT 0,
  correction TEXT NOT NULL DEFAULT '',
  client_status INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (
  serial TEXT PRIMARY KEY,
  balance INTEGER NOT NULL,
  blocked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS entries (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  link TEXT NOT NULL,
  serial TEXT NOT NULL,
  kind TEXT NOT NULL,
  amount INTEGER NOT NULL,
  state TEXT NOT NULL,
  at INTEGER NOT NULL,
  UNIQUE (link, kind));
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  link TEXT NOT NULL,
  code INTEGER NOT NULL,
  card_status INTEGER NOT NULL,
  enciphered INTEGER NOT NULL,
  at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS exchanges (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  link TEXT NOT NULL,
  step TEXT NOT NULL,
  outcome TEXT NOT NULL,
  at INTEGER NOT NULL);
)sql";

constexpr const char* kOperationColumns =
    "id, link, kind, state, order_number, amount, description, text1, text2, url, issuer, "
    "serial, pay_class, atc, instrument_id, terms_date, terms_time, bank_status, load_number, "
    "correction, client_status, created_at, updated_at";

}  // namespace

// The connection and its prepared statements, kept for the next use of the same text: preparing
// costs more than most of the statements themselves.
struct Ledger::Db {
  sqlite3* handle = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> idle;

  ~Db() {
    for (const auto& [sql, stmt] : idle) sqlite3_finalize(stmt);
    sqlite3_close(handle);
  }
};

namespace {

// One prepared statement; every value goes in as a bound parameter. It comes from the idle ones
// when its text was used before (a statement still in use is not shared: a new one is made).
class Statement {
 public:
  Statement(Ledger::Db& db, std::string_view sql) : db_(db), sql_(sql) {
    const auto idle = db_.idle.find(sql_);
    if (idle != db_.idle.end()) {
      stmt_ = idle->second;
      db_.idle.erase(idle);
    } else if (sqlite3_prepare_v2(db_.handle, sql_.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~Statement() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (!db_.idle.emplace(std::move(sql_), stmt_).second) sqlite3_finalize(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& BindText(int index, const std::string& value) {
    if (stmt_ != nullptr) {
      sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& BindBlob(int index, const std::string& value) {
    if (stmt_ != nullptr) {
      sqlite3_bind_blob(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT);
    }
    return *this;
  }
  // A hexadecimal text column for a byte string.
  Statement& BindHex(int index, const std::string& bytes) {
    return BindText(index, HexText(bytes));
  }

  // True while a row is there.
  bool Row() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_ROW; }
  // True when the statement ran to its end.
  bool Run() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_DONE; }

  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Bytes(int column) {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    if (data == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  std::string Hex(int column) {
    std::string bytes;
    ParseHex(Bytes(column), bytes);
    return bytes;
  }

 private:
  Ledger::Db& db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

OperationKind KindFromName(const std::string& name) {
  if (name == "account") return OperationKind::Account;
  if (name == "loading") return OperationKind::Loading;
  return OperationKind::Order;
}

OperationRow ReadOperation(Statement& s) {
  OperationRow row;
  row.id = s.Int(0);
  row.link = s.Hex(1);
  row.kind = KindFromName(s.Bytes(2));
  row.state = s.Bytes(3);
  row.orderNumber = static_cast<std::uint32_t>(s.Int(4));
  row.amount = s.Int(5);
  row.description = s.Bytes(6);
  row.text1 = s.Bytes(7);
  row.text2 = s.Bytes(8);
  row.url = s.Bytes(9);
  row.issuer = s.Bytes(10);
  row.serial = s.Hex(11);
  row.payClass = static_cast<int>(s.Int(12));
  row.atc = static_cast<int>(s.Int(13));
  row.instrumentId = static_cast<std::uint32_t>(s.Int(14));
  row.termsDate = s.Hex(15);
  row.termsTime = s.Hex(16);
  row.bankStatus = static_cast<std::uint16_t>(s.Int(17));
  row.loadNumber = static_cast<std::uint16_t>(s.Int(18));
  row.correction = s.Bytes(19);
  row.clientStatus = s.Int(20);
  row.createdAt = s.Int(21);
  row.updatedAt = s.Int(22);
  return row;
}

// Binds the columns after id and link, from parameter 1 on, in kOperationColumns order.
void BindOperation(Statement& s, const OperationRow& row, std::int64_t now) {
  s.BindText(1, KindName(row.kind))
      .BindText(2, row.state)
      .Bind(3, row.orderNumber)
      .Bind(4, row.amount)
      .BindBlob(5, row.description)
      .BindBlob(6, row.text1)
      .BindBlob(7, row.text2)
      .BindText(8, row.url)
      .BindText(9, row.issuer)
      .BindHex(10, row.serial)
      .Bind(11, row.payClass)
      .Bind(12, row.atc)
      .Bind(13, row.instrumentId)
      .BindHex(14, row.termsDate)
      .BindHex(15, row.termsTime)
      .Bind(16, row.bankStatus)
      .Bind(17, row.loadNumber)
      .BindText(18, row.correction)
      .Bind(19, row.clientStatus)
      .Bind(20, now);
}

EntryRow ReadEntry(Statement& s) {
  EntryRow row;
  row.id = s.Int(0);
  row.link = s.Hex(1);
  row.serial = s.Hex(2);
  row.kind = s.Bytes(3);
  row.amount = s.Int(4);
  row.state = s.Bytes(5);
  row.at = s.Int(6);
  return row;
}

bool TakesFromAccount(const std::string& kind) {
  return kind == kAccountPayment || kind == kLoad;
}

}  // namespace

const char* KindName(OperationKind kind) {
  switch (kind) {
    case OperationKind::Order:
      return "order";
    case OperationKind::Account:
      return "account";
    case OperationKind::Loading:
      return "loading";
  }
  return "order";
}

Ledger::Ledger(std::unique_ptr<Db> db) : db_(std::move(db)) {}
Ledger::~Ledger() = default;

std::unique_ptr<Ledger> Ledger::Open(const std::string& path, std::string& error) {
  auto db = std::make_unique<Db>();
  if (sqlite3_open_v2(path.c_str(), &db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    error = "cannot open the ledger " + path + ": " +
            (db->handle != nullptr ? sqlite3_errmsg(db->handle) : "out of memory");
    return nullptr;
  }
  sqlite3_busy_timeout(db->handle, 2000);
  // Every transaction reaches the disk before its answer leaves.
  char* message = nullptr;
  if (sqlite3_exec(db->handle, "PRAGMA synchronous = FULL;", nullptr, nullptr, &message) !=
          SQLITE_OK ||
      sqlite3_exec(db->handle, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
    error = "cannot prepare the ledger " + path + ": " + (message != nullptr ? message : "");
    sqlite3_free(message);
    return nullptr;
  }
  return std::unique_ptr<Ledger>(new Ledger(std::move(db)));
}

std::int64_t Ledger::Now() const {
  if (now_) return now_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool Ledger::Begin() {
  return Statement(*db_, "BEGIN IMMEDIATE").Run();
}
bool Ledger::Commit() {
  if (Statement(*db_, "COMMIT").Run()) return true;
  Rollback();
  return false;
}
void Ledger::Rollback() {
  Statement(*db_, "ROLLBACK").Run();
}

bool Ledger::CreateOperation(OperationRow& row) {
  const std::int64_t now = Now();
  Statement s(*db_,
              "INSERT INTO operations (kind, state, order_number, amount, description, text1, "
              "text2, url, issuer, serial, pay_class, atc, instrument_id, terms_date, terms_time, "
              "bank_status, load_number, correction, client_status, updated_at, link, created_at)"
              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
              "?17, ?18, ?19, ?20, ?21, ?20)");
  BindOperation(s, row, now);
  s.BindHex(21, row.link);
  if (!s.Run()) return false;
  row.id = sqlite3_last_insert_rowid(db_->handle);
  row.createdAt = row.updatedAt = now;
  return true;
}

bool Ledger::FindOperation(const std::string& link, OperationRow& row) {
  const std::string sql =
      std::string("SELECT ") + kOperationColumns + " FROM operations WHERE link = ?1";
  Statement s(*db_, sql);
  s.BindHex(1, link);
  if (!s.Row()) return false;
  row = ReadOperation(s);
  return true;
}

bool Ledger::UpdateOperation(const OperationRow& row) {
  Statement s(*db_,
              "UPDATE operations SET kind = ?1, state = ?2, order_number = ?3, amount = ?4, "
              "description = ?5, text1 = ?6, text2 = ?7, url = ?8, issuer = ?9, serial = ?10, "
              "pay_class = ?11, atc = ?12, instrument_id = ?13, terms_date = ?14, "
              "terms_time = ?15, bank_status = ?16, load_number = ?17, correction = ?18, "
              "client_status = ?19, updated_at = ?20 WHERE link = ?21");
  BindOperation(s, row, Now());
  s.BindHex(21, row.link);
  return s.Run() && sqlite3_changes(db_->handle) == 1;
}

std::vector<OperationRow> Ledger::Operations() {
  const std::string sql =
      std::string("SELECT ") + kOperationColumns + " FROM operations ORDER BY id";
  Statement s(*db_, sql);
  std::vector<OperationRow> rows;
  while (s.Row()) rows.push_back(ReadOperation(s));
  return rows;
}

AccountRow Ledger::Account(const std::string& serial, std::int64_t openingBalance) {
  {
    Statement open(*db_,
                   "INSERT OR IGNORE INTO accounts (serial, balance, blocked) VALUES (?1, ?2, 0)");
    open.BindHex(1, serial).Bind(2, openingBalance).Run();
  }
  AccountRow row;
  row.serial = serial;
  row.balance = openingBalance;
  Statement s(*db_, "SELECT balance, blocked FROM accounts WHERE serial = ?1");
  s.BindHex(1, serial);
  if (s.Row()) {
    row.balance = s.Int(0);
    row.blocked = s.Int(1) != 0;
  }
  return row;
}

bool Ledger::SetAccount(const AccountRow& row) {
  Statement s(*db_,
              "INSERT INTO accounts (serial, balance, blocked) VALUES (?1, ?2, ?3) "
              "ON CONFLICT (serial) DO UPDATE SET balance = excluded.balance, "
              "blocked = excluded.blocked");
  s.BindHex(1, row.serial).Bind(2, row.balance).Bind(3, row.blocked ? 1 : 0);
  return s.Run();
}

std::vector<AccountRow> Ledger::Accounts() {
  Statement s(*db_, "SELECT serial, balance, blocked FROM accounts ORDER BY serial");
  std::vector<AccountRow> rows;
  while (s.Row()) {
    AccountRow row;
    row.serial = s.Hex(0);
    row.balance = s.Int(1);
    row.blocked = s.Int(2) != 0;
    rows.push_back(row);
  }
  return rows;
}

bool Ledger::HasEntry(const std::string& link, const char* kind) {
  EntryRow row;
  return FindEntry(link, kind, row);
}

bool Ledger::TakeFromAccount(const std::string& link, const std::string& serial, const char* kind,
                             std::int64_t amount, std::int64_t openingBalance) {
  if (amount < 0 || !Begin()) return false;
  const AccountRow account = Account(serial, openingBalance);
  if (HasEntry(link, kind) || account.balance < amount) {
    Rollback();
    return false;
  }
  Statement take(*db_, "UPDATE accounts SET balance = balance - ?2 WHERE serial = ?1");
  take.BindHex(1, serial).Bind(2, amount);
  Statement entry(*db_,
                  "INSERT INTO entries (link, serial, kind, amount, state, at) "
                  "VALUES (?1, ?2, ?3, ?4, 'done', ?5)");
  entry.BindHex(1, link).BindHex(2, serial).BindText(3, kind).Bind(4, amount).Bind(5, Now());
  if (!take.Run() || !entry.Run()) {
    Rollback();
    return false;
  }
  return Commit();
}

bool Ledger::RecordPursePayment(const std::string& link, const std::string& serial,
                                std::int64_t amount) {
  Statement entry(*db_,
                  "INSERT OR IGNORE INTO entries (link, serial, kind, amount, state, at) "
                  "VALUES (?1, ?2, ?3, ?4, 'done', ?5)");
  entry.BindHex(1, link)
      .BindHex(2, serial)
      .BindText(3, kPursePayment)
      .Bind(4, amount)
      .Bind(5, Now());
  return entry.Run() && sqlite3_changes(db_->handle) == 1;
}

bool Ledger::ReverseEntry(const std::string& link, const char* kind) {
  if (!Begin()) return false;
  EntryRow row;
  if (!FindEntry(link, kind, row) || row.state != "done") {
    Rollback();
    return false;
  }
  Statement mark(*db_, "UPDATE entries SET state = 'reversed', at = ?2 WHERE id = ?1");
  mark.Bind(1, row.id).Bind(2, Now());
  if (!mark.Run()) {
    Rollback();
    return false;
  }
  if (TakesFromAccount(row.kind)) {
    Statement give(*db_, "UPDATE accounts SET balance = balance + ?2 WHERE serial = ?1");
    give.BindHex(1, row.serial).Bind(2, row.amount);
    if (!give.Run()) {
      Rollback();
      return false;
    }
  }
  return Commit();
}

bool Ledger::FindEntry(const std::string& link, const char* kind, EntryRow& row) {
  Statement s(*db_,
              "SELECT id, link, serial, kind, amount, state, at FROM entries "
              "WHERE link = ?1 AND kind = ?2");
  s.BindHex(1, link).BindText(2, kind);
  if (!s.Row()) return false;
  row = ReadEntry(s);
  return true;
}

std::vector<EntryRow> Ledger::Entries() {
  Statement s(*db_, "SELECT id, link, serial, kind, amount, state, at FROM entries ORDER BY id");
  std::vector<EntryRow> rows;
  while (s.Row()) rows.push_back(ReadEntry(s));
  return rows;
}

void Ledger::AddNotice(const NoticeRow& row) {
  Statement s(*db_,
              "INSERT INTO notices (link, code, card_status, enciphered, at) "
              "VALUES (?1, ?2, ?3, ?4, ?5)");
  s.BindHex(1, row.link).Bind(2, row.code).Bind(3, row.cardStatus).Bind(4, row.enciphered ? 1 : 0);
  s.Bind(5, Now()).Run();
}

std::vector<NoticeRow> Ledger::Notices() {
  Statement s(*db_, "SELECT id, link, code, card_status, enciphered, at FROM notices ORDER BY id");
  std::vector<NoticeRow> rows;
  while (s.Row()) {
    NoticeRow row;
    row.id = s.Int(0);
    row.link = s.Hex(1);
    row.code = static_cast<std::uint32_t>(s.Int(2));
    row.cardStatus = static_cast<std::uint16_t>(s.Int(3));
    row.enciphered = s.Int(4) != 0;
    row.at = s.Int(5);
    rows.push_back(row);
  }
  return rows;
}

void Ledger::AddExchange(const ExchangeRow& row) {
  Statement s(*db_, "INSERT INTO exchanges (link, step, outcome, at) VALUES (?1, ?2, ?3, ?4)");
  s.BindHex(1, row.link).BindText(2, row.step).BindText(3, row.outcome).Bind(4, Now()).Run();
}

std::vector<ExchangeRow> Ledger::Exchanges() {
  Statement s(*db_, "SELECT id, link, step, outcome, at FROM exchanges ORDER BY id");
  std::vector<ExchangeRow> rows;
  while (s.Row()) {
    ExchangeRow row;
    row.id = s.Int(0);
    row.link = s.Hex(1);
    row.step = s.Bytes(2);
    row.outcome = s.Bytes(3);
    row.at = s.Int(4);
    rows.push_back(row);
  }
  return rows;
}

bool Ledger::Clear() {
  if (!Begin()) return false;
  for (const char* sql :
       {"DELETE FROM operations", "DELETE FROM accounts", "DELETE FROM entries",
        "DELETE FROM notices", "DELETE FROM exchanges", "DELETE FROM sqlite_sequence"}) {
    if (!Statement(*db_, sql).Run()) {
      Rollback();
      return false;
    }
  }
  return Commit();
}

}  // namespace rudiv::testserver
