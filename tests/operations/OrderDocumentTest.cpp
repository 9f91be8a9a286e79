// Faults of the order document and of the invoice the server confirms: refused before anything
// changes on the card, each with its own text.
#include <gtest/gtest.h>

#include "FlowKit.h"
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
                                   "Операция отменена\nНеверные входные данные"}),
    [](const ::testing::TestParamInfo<DocumentCase>& param) {
      return std::string(param.param.name);
    });

struct InvoiceCase {
  const char* name;
  std::size_t offset;  // into the confirmed invoice (DF09), from 0
  std::string bytes;   // written there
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

  EXPECT_TRUE(program.Showed("Ошибка обмена с сервером\nНеверные входные данные"));
  EXPECT_TRUE(program.BoxSaid("Ошибка произошла до начала выполнения операции картой."));
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
  EXPECT_FALSE(world.HasRecord());
  const auto notices = server.NoticesOf(server.LastOperation().link);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, kNoticeExchange);
  EXPECT_TRUE(notices[0].enciphered);
}

INSTANTIATE_TEST_SUITE_P(Faults, ConfirmedInvoice,
                         ::testing::Values(
                             // 10000 is 00 00 27 10 in bytes 3 to 6.
                             InvoiceCase{"OneKopeckMore", 5, std::string("\x11", 1)},
                             InvoiceCase{"OneKopeckLess", 5, std::string("\x0F", 1)},
                             InvoiceCase{"Dollars", 6, std::string("\x08\x40\x02", 3)}),
                         [](const ::testing::TestParamInfo<InvoiceCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace rudiv::flowtest
