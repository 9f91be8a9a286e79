// Faults of the order document and of the invoice the server confirms: refused before anything
// changes on the card, each with its own text.
#include <gtest/gtest.h>

#include <algorithm>

#include "FlowKit.h"
#include "common/Bytes.h"
#include "testserver/ServerPackets.h"

namespace rudiv::flowtest {
namespace {

struct DocumentCase {
  const char* name;
  std::function<void(TTxdPacket& items, const std::string& url)> build;
  const char* screen;
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
  *os << c.name;
}

class OrderDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(OrderDocument, IsRefusedWithoutTouchingTheCardOrTheServer) {
  Server server;
  World world(server);
  Program program(world);
  TTxdPacket items;
  GetParam().build(items, server.OperationUrl());
  const std::string link("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
  program.PayOrder(testserver::BuildReply(items, link, nullptr, 0));
  program.Drive({});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed(GetParam().screen)) << program.Log();
  EXPECT_TRUE(server.Core().Exchanges().empty());
  EXPECT_TRUE(server.Core().Notices().empty());
  EXPECT_TRUE(program.terminal->Boxes().empty());
  EXPECT_TRUE(program.receipts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OrderDocument,
    ::testing::Values(DocumentCase{"RefusalInside",
                                   [](TTxdPacket& items, const std::string& url) {
                                     AddOperationCode(items, 100);
                                     SetUrl(items, TTlvUrl{7, url + '\0'});
                                     SetResult(items, 4, 0);
                                   },
                                   "Отказ сервера\nБанк-емитент не разрешен к обслуживанию"},
                      DocumentCase{"NoCode100",
                                   [](TTxdPacket& items, const std::string& url) {
                                     AddOperationCode(items, 101);
                                     SetUrl(items, TTlvUrl{7, url + '\0'});
                                   },
                                   "Операция отменена\nНеверные входные данные"},
                      DocumentCase{"NoUrl",
                                   [](TTxdPacket& items, const std::string&) {
                                     AddOperationCode(items, 100);
                                   },
                                   "Операция отменена\nНеверные входные данные"},
                      // Every later request would go to the URL: only a plain web address
                      // with a host is taken.
                      DocumentCase{"UrlOfAnotherScheme",
                                   [](TTxdPacket& items, const std::string&) {
                                     AddOperationCode(items, 100);
                                     SetUrl(items, TTlvUrl{7, "file:///etc/passwd"});
                                   },
                                   "Операция отменена\nНеверные входные данные"},
                      DocumentCase{"UrlWithoutHost",
                                   [](TTxdPacket& items, const std::string&) {
                                     AddOperationCode(items, 100);
                                     SetUrl(items, TTlvUrl{7, "http:///operation"});
                                   },
                                   "Операция отменена\nНеверные входные данные"},
                      DocumentCase{"UrlWithALineBreak",
                                   [](TTxdPacket& items, const std::string& url) {
                                     AddOperationCode(items, 100);
                                     SetUrl(items, TTlvUrl{7, url + "\r\nHost: elsewhere"});
                                   },
                                   "Операция отменена\nНеверные входные данные"}),
    [](const ::testing::TestParamInfo<DocumentCase>& param) {
      return std::string(param.param.name);
    });

constexpr const char* kAmountsDiffer =
    "Операция отменена\nСумма платежа не совпадает с суммой заказа";

struct InvoiceCase {
  const char* name;
  std::size_t offset;  // into the confirmed invoice (DF09), from 0
  std::string bytes;   // written there
  const char* screen;
};

void PrintTo(const InvoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfirmedInvoice : public ::testing::TestWithParam<InvoiceCase> {};

TEST_P(ConfirmedInvoice, OtherThanTheOrderFailsBeforeTheCardChanges) {
  Server server;
  TamperingFront front(server);
  front.Change(PacketTag::DF07, [](TTxdPacket& items) {
    TRxdPacket reply;
    reply.items = items.items;
    std::string invoice;
    ASSERT_TRUE(GetBlock(reply, PacketTag::DF09, invoice));
    invoice.replace(GetParam().offset, GetParam().bytes.size(), GetParam().bytes);
    ASSERT_TRUE(SetBlock(items, PacketTag::DF09, invoice));
  });
  World world(server);
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000, 7, front.Url()));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed(GetParam().screen)) << program.Log();
  EXPECT_TRUE(program.BoxSaid("Ошибка произошла до начала выполнения операции картой."));
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
  EXPECT_FALSE(world.HasRecord());
  const auto notices = server.NoticesOf(server.LastOperation().link);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, kNoticeExchange);
  EXPECT_TRUE(notices[0].enciphered);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConfirmedInvoice,
    ::testing::Values(
        // 10000 is 00 00 27 10 in bytes 3 to 6.
        // The card would be asked to debit another amount than the
        // user confirmed: refused in so many words.
        InvoiceCase{"OneKopeckMore", 5, std::string("\x11", 1), kAmountsDiffer},
        InvoiceCase{"OneKopeckLess", 5, std::string("\x0F", 1), kAmountsDiffer},
        InvoiceCase{"Dollars", 6, std::string("\x08\x40\x02", 3),
                    "Ошибка обмена с сервером\nНеверные входные данные"}),
    [](const ::testing::TestParamInfo<InvoiceCase>& param) {
      return std::string(param.param.name);
    });

// The terms the card decides the instruments and the PIN by (DF05) name another amount than the
// invoice the user is asked to confirm (DF04): refused before the confirmation, so neither a PIN
// skipped on a smaller amount nor any card command follows.
TEST(OrderTerms, OfAnotherAmountAreRefusedBeforeTheConfirmation) {
  for (const std::uint32_t terms : {9999u, 10001u, 100u}) {
    SCOPED_TRACE(terms);
    Server server;
    TamperingFront front(server);
    front.Change(PacketTag::DF06, [terms](TTxdPacket& items) {
      TRxdPacket reply;
      reply.items = items.items;
      std::string invoice;
      ASSERT_TRUE(GetBlock(reply, PacketTag::DF05, invoice));
      std::string amount;
      PutBigEndian32(amount, terms);
      invoice.replace(0, 4, amount);
      ASSERT_TRUE(SetBlock(items, PacketTag::DF05, invoice));
    });
    World world(server);
    const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
    Program program(world);
    program.PayOrder(server.Order(10000, 7, front.Url()));
    program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
    ASSERT_TRUE(program.Run());

    EXPECT_TRUE(program.Showed(kAmountsDiffer)) << program.Log();
    const std::vector<std::uint8_t>& trail = program.terminal->StateTrail();
    EXPECT_EQ(std::find(trail.begin(), trail.end(), kStateConfirmPayment), trail.end());
    EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
    EXPECT_FALSE(world.HasRecord());
    const auto notices = server.NoticesOf(server.LastOperation().link);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kNoticeExchange);
  }
}

struct RenamedLinkCase {
  const char* name;
  PacketTag request;  // the reply to this request names another link
  bool debited;       // the card was debited before that reply
};

void PrintTo(const RenamedLinkCase& c, std::ostream* os) {
  *os << c.name;
}

class RenamedLink : public ::testing::TestWithParam<RenamedLinkCase> {};

// Someone on the plain link makes a reply name another link. The operation's link is the one of
// its order: such a reply is refused like any invalid answer and no request ever goes to the
// other link. After the debit the recovery record keeps the order's link, so the recovery that
// follows at once finds the operation on the server and finishes it.
TEST_P(RenamedLink, IsRefusedAndTheOperationKeepsTheOrdersLink) {
  const RenamedLinkCase& c = GetParam();
  Server server;
  TamperingFront front(server);
  front.RenameLink(c.request, "ELSEWHER");
  World world(server);
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000, 7, front.Url()));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Ошибка обмена с сервером\nНеверные входные данные")) << program.Log();
  EXPECT_FALSE(world.HasRecord());
  const std::string link = server.LastOperation().link;
  for (const testserver::ExchangeRow& row : server.Core().Exchanges()) {
    EXPECT_EQ(row.link, link) << row.step;
  }
  if (c.debited) {
    EXPECT_TRUE(program.Showed("Оплачено с карты 100,00 грн")) << program.Log();
    EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse - 10000);
    const auto entries = server.EntriesOf(link);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, "done");
  } else {
    EXPECT_TRUE(program.BoxSaid("Ошибка произошла до начала выполнения операции картой."));
    EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
    EXPECT_EQ(server.NoticesOf(link).size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, RenamedLink,
                         ::testing::Values(RenamedLinkCase{"Confirmation", PacketTag::DF07, false},
                                           RenamedLinkCase{"Debit", PacketTag::DF0C, true}),
                         [](const ::testing::TestParamInfo<RenamedLinkCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace rudiv::flowtest
