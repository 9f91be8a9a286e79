/*
 * Tests for reading and checking an order document: a reply in hex text, read from a file.
 * ParseOrderDocument parses it into a TRxdPacket, resets the link, takes the link identifier and
 * URL, and reports Valid, Refused or Invalid. A valid document also fixes the identifier for later
 * replies. ReadOrderFile polls the file through an injected sleep function, so the OrderFile
 * fixture can count the waits and create or fill the file in the middle of polling. Document
 * builds the hex from Reply fixtures with the identifier ORDER-01.
 */
#include "server/PacketsOrder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "PacketFixtures.h"
#include "common/Files.h"
#include "common/Numbers.h"

namespace rudiv {
namespace {

using testing::FromHex;
using testing::Item;
using testing::Le32;
using testing::Reply;

const std::string kUrl = "http://127.0.0.1:8080/order";

// A nonzero status makes the text a header refusal instead of a normal reply.
std::string Document(std::string items, std::uint16_t status = 0) {
  Reply r;
  r.status = status;
  r.linkId = "ORDER-01";
  r.items = std::move(items);
  return testing::Text(r);
}

// Minimal valid items: DF01 listing 2 codes, 7 and 100, and DF02 with number 1 and the URL ended
// by a zero byte.
std::string OrderItems() {
  return Item(0xDF01, Le32(2) + Le32(7) + Le32(100)) + Item(0xDF02, Le32(1) + kUrl + '\0');
}

TEST(OrderDocument, Outcomes) {
  struct Case {
    const char* name;
    std::string text;
    OrderDocumentStatus status;
  };
  const std::string valid = Document(OrderItems());
  // Valid needs DF01 holding code 100 and a DF02 URL. Any DF7E makes the document Refused, even
  // alone. A header refusal, a missing item, an empty text or any line break around the hex gives
  // Invalid.
  const Case cases[] = {
      {"valid", valid, OrderDocumentStatus::Valid},
      {"upper-case hex",
       [&] {
         std::string t = valid;
         for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return t;
       }(),
       OrderDocumentStatus::Valid},
      {"refused", Document(OrderItems() + Item(0xDF7E, Le32(4) + std::string(2, '\0'))),
       OrderDocumentStatus::Refused},
      {"refusal without the rest", Document(Item(0xDF7E, Le32(4) + std::string(2, '\0'))),
       OrderDocumentStatus::Refused},
      {"code 100 missing",
       Document(Item(0xDF01, Le32(1) + Le32(101)) + Item(0xDF02, Le32(1) + kUrl)),
       OrderDocumentStatus::Invalid},
      {"operation list missing", Document(Item(0xDF02, Le32(1) + kUrl)),
       OrderDocumentStatus::Invalid},
      {"URL missing", Document(Item(0xDF01, Le32(1) + Le32(100))), OrderDocumentStatus::Invalid},
      {"header refusal", Document(OrderItems(), 3), OrderDocumentStatus::Invalid},
      {"ends with a line break", valid + "\r\n", OrderDocumentStatus::Invalid},
      {"ends with LF", valid + "\n", OrderDocumentStatus::Invalid},
      {"blank line in front", "\n" + valid, OrderDocumentStatus::Invalid},
      {"empty file", "", OrderDocumentStatus::Invalid},
  };
  for (const Case& c : cases) {
    ServerLink link;
    TRxdPacket reply;
    OrderDocument document;
    EXPECT_EQ(ParseOrderDocument(c.text, link, reply, document), c.status) << c.name;
  }
}

TEST(OrderDocument, ResetsTheLinkAndTakesItsIdentifierAndUrl) {
  // The link carries state left over from an earlier operation, and all of it must be replaced.
  ServerLink link;
  link.counter = 99;
  link.counterSet = true;
  link.linkId = "OLD-LINK";
  TRxdPacket reply;
  OrderDocument document;
  ASSERT_EQ(ParseOrderDocument(Document(OrderItems()), link, reply, document),
            OrderDocumentStatus::Valid);
  // The URL is taken without its zero terminator.
  EXPECT_EQ(document.url.text, kUrl);
  EXPECT_EQ(link.linkId, "ORDER-01");
  EXPECT_FALSE(link.counterSet);
  EXPECT_EQ(link.counter, 0u);

  // On the same link, a refusal document reports the DF7E code and the 2-byte qualifier read
  // little-endian, bytes 01 02 giving 0x0201.
  ASSERT_EQ(
      ParseOrderDocument(Document(Item(0xDF7E, Le32(0xFE08) + "\x01\x02")), link, reply, document),
      OrderDocumentStatus::Refused);
  EXPECT_EQ(document.refusalCode, 0xFE08u);
  EXPECT_EQ(document.refusalQualifier, 0x0201);
}

// The URL decides where every later request goes; one that is not plainly an HTTP address with
// a host is refused before anything is sent.
TEST(OrderDocument, RefusesAnUnusableUrl) {
  struct Case {
    std::string url;
    OrderDocumentStatus status;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/order", OrderDocumentStatus::Valid},
      {"https://pay.example/rudiv/op?x=1", OrderDocumentStatus::Valid},
      {"HTTP://PAY.EXAMPLE/op", OrderDocumentStatus::Valid},
      {"ftp://pay.example/op", OrderDocumentStatus::Invalid},
      {"file:///etc/passwd", OrderDocumentStatus::Invalid},
      {"gopher://pay.example/", OrderDocumentStatus::Invalid},
      {"pay.example/op", OrderDocumentStatus::Invalid},
      {"http:///op", OrderDocumentStatus::Invalid},
      {"http://:8080/op", OrderDocumentStatus::Invalid},
      {"https:\\\\pay.example\\op", OrderDocumentStatus::Invalid},
      {"http://", OrderDocumentStatus::Invalid},
      {"http://pay.example/op\r\nX-Injected: 1", OrderDocumentStatus::Invalid},
      {"http://pay.example/o\tp", OrderDocumentStatus::Invalid},
      {"http://pay.example/op\x7F", OrderDocumentStatus::Invalid},
      {std::string("http://pay.example/\0evil", 24), OrderDocumentStatus::Invalid},
      {"", OrderDocumentStatus::Invalid},
  };
  for (const Case& c : cases) {
    ServerLink link;
    TRxdPacket reply;
    OrderDocument document;
    // Each URL goes into an otherwise valid document with code 100, so only the URL decides the
    // outcome.
    const std::string text =
        Document(Item(0xDF01, Le32(1) + Le32(100)) + Item(0xDF02, Le32(1) + c.url + '\0'));
    EXPECT_EQ(ParseOrderDocument(text, link, reply, document), c.status) << c.url;
  }
}

// The document's link identifier is the operation's: a later reply that names another link
// fails, one that names it passes.
TEST(OrderDocument, FixesItsLinkIdentifierForTheOperation) {
  ServerLink link;
  TRxdPacket reply;
  OrderDocument document;
  ASSERT_EQ(ParseOrderDocument(Document(OrderItems()), link, reply, document),
            OrderDocumentStatus::Valid);
  EXPECT_TRUE(link.linkIdFixed);

  Reply other;
  other.linkId = "MOVED-01";
  // A plain reply with only a final status, whose single difference is its identifier.
  other.items = Item(0xDF7F, Le32(0));
  EXPECT_FALSE(ParseReply(reply, testing::Text(other), false, link));
  EXPECT_EQ(reply.fault, ReplyFault::LinkId);
  // The refused reply does not replace the fixed identifier.
  EXPECT_EQ(link.linkId, "ORDER-01");

  Reply same = other;
  same.linkId = "ORDER-01";
  EXPECT_TRUE(ParseReply(reply, testing::Text(same), false, link));

  // A refused document fixes nothing; the next order starts free again.
  ASSERT_EQ(ParseOrderDocument(Document(Item(0xDF7E, Le32(4) + std::string(2, '\0'))), link, reply,
                               document),
            OrderDocumentStatus::Refused);
  EXPECT_FALSE(link.linkIdFixed);
}

class OrderFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the process id and the test name, so concurrent runs and tests
    // do not share files; TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() /
           ("rudiv-order-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "order.rudiv").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& content) {
    // Truncating and writing in binary makes the file hold exactly content, an empty file
    // included.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }

  // Records every wait; runs action before the given wait.
  SleepFunction Recorder(int at = -1, std::function<void()> action = {}) {
    // The count is 1-based: with at = 5 the action runs inside the 5th wait, after that wait is
    // recorded, so the next read attempt finds the file.
    return [this, at, action](std::chrono::milliseconds ms) {
      waits_.push_back(ms);
      if (static_cast<int>(waits_.size()) == at && action) action();
    };
  }

  std::filesystem::path dir_;
  std::string path_;
  std::vector<std::chrono::milliseconds> waits_;
};

TEST_F(OrderFile, ReadsAtOnceWhenPresent) {
  Write("0A0B");
  std::string text;
  // A file present at the first attempt is read with no wait at all.
  ASSERT_TRUE(ReadOrderFile(path_, text, Recorder()));
  EXPECT_EQ(text, "0A0B");
  EXPECT_TRUE(waits_.empty());
}

TEST_F(OrderFile, RetriesUntilTheFileAppearsOrFills) {
  struct Case {
    const char* name;
    bool emptyAtFirst;
    int appearsBeforeWait;
  };
  // A missing file and an empty file are both retried. The number of waits must equal the wait in
  // which the file appears, 21 being the last before giving up.
  const Case cases[] = {
      {"missing, appears before the 5th wait", false, 5},
      {"empty, filled before the 3rd wait", true, 3},
      {"missing, appears before the last wait", false, 21},
  };
  for (const Case& c : cases) {
    waits_.clear();
    std::filesystem::remove(path_);
    if (c.emptyAtFirst) Write("");
    std::string text;
    ASSERT_TRUE(ReadOrderFile(path_, text, Recorder(c.appearsBeforeWait, [&] { Write("CAFE"); })))
        << c.name;
    EXPECT_EQ(text, "CAFE") << c.name;
    EXPECT_EQ(waits_.size(), static_cast<std::size_t>(c.appearsBeforeWait)) << c.name;
  }
}

TEST_F(OrderFile, GivesUpAfter22Attempts100MsApart) {
  std::string text = "stale";
  // 22 read attempts leave 21 gaps of 100 ms. On failure the output is cleared rather than left
  // stale.
  EXPECT_FALSE(ReadOrderFile(path_, text, Recorder()));
  EXPECT_EQ(text, "");
  EXPECT_EQ(waits_, std::vector<std::chrono::milliseconds>(21, std::chrono::milliseconds(100)));

  waits_.clear();
  // An empty file that stays empty also fails after 21 waits.
  Write("");
  EXPECT_FALSE(ReadOrderFile(path_, text, Recorder()));
  EXPECT_EQ(waits_.size(), 21u);
}

TEST_F(OrderFile, ReadsAFileAnotherWriterHoldsOpen) {
  Write("00FF");
  const int writer = ::open(path_.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // Another descriptor holds an exclusive flock, and the read must still succeed at once, without
  // a single wait.
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  std::string text;
  EXPECT_TRUE(ReadOrderFile(path_, text, Recorder()));
  EXPECT_EQ(text, "00FF");
  EXPECT_TRUE(waits_.empty());
  ::close(writer);
}

TEST_F(OrderFile, ReadsNoMoreThanAReplyCanBe) {
  // A file three times the limit is read only up to kMaxOrderText + 1 characters. That one extra
  // character lets the parser still see the text as too long and answer Invalid.
  Write(std::string(3 * kMaxOrderText, '0'));
  std::string text;
  ASSERT_TRUE(ReadOrderFile(path_, text, Recorder()));
  EXPECT_EQ(text.size(), kMaxOrderText + 1);
  ServerLink link;
  TRxdPacket reply;
  OrderDocument document;
  EXPECT_EQ(ParseOrderDocument(text, link, reply, document), OrderDocumentStatus::Invalid);
}

TEST_F(OrderFile, ReadOrderFileThenParse) {
  // End to end: the file's text parses as a valid document and yields the URL.
  Write(Document(OrderItems()));
  std::string text;
  ASSERT_TRUE(ReadOrderFile(path_, text, Recorder()));
  ServerLink link;
  TRxdPacket reply;
  OrderDocument document;
  ASSERT_EQ(ParseOrderDocument(text, link, reply, document), OrderDocumentStatus::Valid);
  EXPECT_EQ(document.url.text, kUrl);
}

}  // namespace
}  // namespace rudiv
