/*
 * Checks how a GraphQL answer is read into records and how a request comes back as a message. The
 * field readers get JSON of the wrong kinds, and the memory release is tried on both sides of its
 * size limit. The command runs against a local test server: its decoder turns the data into
 * type-erased records, and the ticket returns with a success and a failure alike.
 */
#include "ui/graphql.hpp"

#include <gtest/gtest.h>

#include "api/test_server.hpp"
#include "ui/load.hpp"
#include "ui/messages.hpp"

namespace ui {
namespace {

struct Item {
  std::string name;
  bool on = false;
  double n = 0;
  std::vector<std::string> tags;
};

Item readItem(const api::Value& o) {
  // The values fill Item by position, so their order must follow its members.
  return {textField(o, "name"), flagField(o, "on"), numberField(o, "n"), textsField(o, "tags")};
}

// A hostile or malformed answer reads as empty fields and skipped elements, never a throw.
TEST(GraphQLRecords, FieldsOfTheWrongKindReadEmpty) {
  // Of the eight elements the four objects are kept, the empty one included.
  const api::Value list = api::Value::parse(R"([
    {"name": "ok", "on": true, "n": 3, "tags": ["a", 1, null, "b", {"x": 1}]},
    {"name": 7, "on": "true", "n": "3", "tags": "a"},
    {"name": null, "on": null, "n": null, "tags": null},
    {},
    "not an object", 5, null, ["nested"]
  ])");
  const std::vector<Item> items = readRecords<std::vector<Item>>(list, readItem);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].name, "ok");
  EXPECT_TRUE(items[0].on);
  EXPECT_EQ(items[0].n, 3);
  EXPECT_EQ(items[0].tags, (std::vector<std::string>{"a", "b"}));
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_EQ(items[i].name, "") << i;
    EXPECT_FALSE(items[i].on) << i;
    EXPECT_EQ(items[i].n, 0) << i;
    EXPECT_TRUE(items[i].tags.empty()) << i;
  }
  for (const char* notAList : {R"({"name": "x"})", "null", "\"text\"", "12"})
    EXPECT_TRUE(readRecords<std::vector<Item>>(api::Value::parse(notAList), readItem).empty()) << notAList;
  EXPECT_EQ(textField(api::Value::parse("[1]"), "name"), "") << "a list has no members";
}

// Only a large answer is worth the allocator's walk to hand its memory back.
TEST(GraphQLRecords, LargeAnswersReleaseTheirMemory) {
  graphqlResultMsg answer;
  // One byte below 2^20 gives an empty command, and exactly 2^20 gives one to run.
  answer.bytes = (1u << 20) - 1;
  EXPECT_FALSE(releaseAfter(answer));
  answer.bytes = 1u << 20;
  const term::Cmd release = releaseAfter(answer);
  ASSERT_TRUE(release);
  // Comparing the type of the stored callable identifies the command without running it.
  EXPECT_EQ(release.target_type(), term::ReleaseMemory().target_type());
}

// A null client yields an empty command, which must be tested before it is called.
TEST(GraphQLCommand, NoClientNoCommand) { EXPECT_FALSE(graphqlCmd(nullptr, Operation{tabChat, "load", "query { x }"})); }

// The decoder runs in the command; a failure still says what it answers and who asked.
TEST(GraphQLCommand, ResultsCarryTheirTabOperationTicketAndRecords) {
  apitest::TestServer server;
  const api::ClientPtr client = api::New(server.url(), "tok");
  const Ticket ticket{3, 7, "thread-1"};

  server.answer(apitest::Always(200, R"({"data": {"x": [1, 2]}})"));
  // The list [1, 2] decodes to its size, 2. Reading it back needs the same type, std::size_t.
  const Decoder count = [](const api::Value& data) -> std::any {
    return decoded(memberOf(data, "x") ? memberOf(data, "x")->size() : 0);
  };
  term::Msg msg = graphqlCmd(client, Operation{tabKB, "sources", "query { x }", {{"id", "7"}}, count}, ticket)();
  const auto* ok = term::As<graphqlResultMsg>(msg);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->tab, tabKB);
  EXPECT_EQ(ok->op, "sources");
  EXPECT_FALSE(ok->err);
  EXPECT_TRUE(ok->data.is_null()) << "read into records";
  ASSERT_NE(recordsOf<std::size_t>(ok->records), nullptr);
  EXPECT_EQ(*recordsOf<std::size_t>(ok->records), 2u);
  EXPECT_EQ(ok->ticket.session, 3u);
  EXPECT_EQ(ok->ticket.request, 7u);
  EXPECT_EQ(ok->ticket.about, "thread-1");
  EXPECT_GT(ok->bytes, 0u);
  EXPECT_EQ(api::Value::parse(server.requests().back().body),
            api::Value::parse(R"({"query": "query { x }", "variables": {"id": "7"}})"));

  // The HTTP status is 200, so the error must come from the body's errors list.
  server.answer(apitest::Always(200, R"({"data": null, "errors": [{"message": "boom"}]})"));
  msg = graphqlCmd(client, Operation{tabChat, "messages", "query { y }"}, ticket)();
  const auto* failed = term::As<graphqlResultMsg>(msg);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->tab, tabChat);
  EXPECT_EQ(failed->op, "messages");
  EXPECT_EQ(failed->err, "GraphQL errors: boom");
  EXPECT_EQ(failed->ticket.request, 7u);
  EXPECT_TRUE(failed->data.is_null());
}

}  // namespace
}  // namespace ui
