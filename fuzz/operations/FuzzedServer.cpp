#include "FuzzedServer.h"

#include <cstdlib>

#include "common/Cp1251.h"
#include "common/Numbers.h"
#include "vcard/engine/DemoCards.h"

namespace rudiv::fuzz {

namespace {

enum class Change : std::uint8_t {
  None = 0,  // 0..7
  LoseRequest = 8,
  LoseReply = 9,
  ChangeCharacter = 10,
  CutShort = 11,
  Replace = 12,
  Replay = 13,
  Kill = 14,
  Cancel = 15,
};

// A character of the text set to one of the input's choosing (mostly a hexadecimal digit).
void ChangeCharacter(std::string& text, FuzzInput& input) {
  if (text.empty()) return;
  const std::size_t at = input.Word() % text.size();
  const std::uint8_t value = input.Byte();
  text[at] = value < 0xF0 ? "0123456789ABCDEF"[value % 16] : static_cast<char>(value);
}

}  // namespace

FuzzedServer::FuzzedServer(const LocalDateTime& start)
    : startMs_(LocalMilliseconds(start)), nowMs_(startMs_) {
  std::string error;
  std::unique_ptr<testserver::Ledger> ledger = testserver::Ledger::Open(":memory:", error);
  if (!ledger) std::abort();
  std::string master;
  ParseHex(vcard::kDemoMasterKeyHex, master);
  core_ = std::make_unique<testserver::PaymentServer>(
      std::move(ledger), master, [this] { return LocalDateTimeFromMilliseconds(nowMs_); });
  core_->SetOperationUrl(kBaseUrl + "operation");
}

void FuzzedServer::StartAfresh() {
  nowMs_ = startMs_;
  if (!core_->StartAfresh()) std::abort();
}

std::string FuzzedServer::Order(std::int64_t amount, FuzzInput& input) {
  testserver::OrderRequest order;
  order.number = 7;
  order.amount = amount;
  order.description = Utf8ToCp1251("Книга");
  order.text1 = Utf8ToCp1251("Магазин \"Тест\"");
  order.text2 = Utf8ToCp1251("Спасибо за покупку");
  order.url = kBaseUrl + "operation";
  std::string document;
  std::string error;
  if (!core_->CreateOrder(order, document, error)) std::abort();
  switch (input.Byte() % 16) {
    case 14:
      ChangeCharacter(document, input);
      break;
    case 15:
      document.resize(input.Word() % (document.size() + 1));
      break;
    default:
      break;
  }
  return document;
}

std::string FuzzedTransport::Answer(const std::string& url, const std::string& query) {
  testserver::HttpOutcome outcome;
  const std::string& base = FuzzedServer::kBaseUrl;
  const std::string suffix = ".rudiv";
  if (url == base + "operation") {
    outcome = server_.Core().Operation(query);
  } else if (url.size() == base.size() + 8 + suffix.size() && url.rfind(base, 0) == 0 &&
             url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
    outcome = server_.Core().Document(url.substr(base.size(), 8), query);
  } else {
    return {};  // no such server
  }
  if (outcome.status != 200 || outcome.delivery != testserver::Delivery::Answer) return {};
  return outcome.body;
}

bool FuzzedTransport::ServerGet(const std::string& url, const std::string& query, bool,
                                bool replyRequired, std::string& reply, bool& cancelled) {
  reply.clear();
  cancelled = false;
  server_.SetNow(now_());
  Change change = Change::None;
  if (input_ != nullptr) {
    const std::uint8_t value = input_->Byte() % 16;
    if (value >= 8) change = static_cast<Change>(value);
  }
  if (change == Change::Cancel) {
    cancelled = true;
    return false;
  }
  if (change != Change::LoseRequest) reply = Answer(url, query);
  switch (change) {
    case Change::LoseReply:
      reply.clear();
      break;
    case Change::ChangeCharacter:
      ChangeCharacter(reply, *input_);
      break;
    case Change::CutShort:
      reply.resize(input_->Word() % (reply.size() + 1));
      break;
    case Change::Replace:
      reply = input_->Counted(255);
      break;
    case Change::Replay:
      reply = replies_.empty() ? std::string() : replies_[input_->Byte() % replies_.size()];
      break;
    case Change::Kill:
      throw Killed{};
    default:
      break;
  }
  if (!reply.empty()) replies_.push_back(reply);
  return !reply.empty() || !replyRequired;
}

}  // namespace rudiv::fuzz
