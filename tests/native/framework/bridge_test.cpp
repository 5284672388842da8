/*
 * Checks both directions of the traffic between a page and the native side. Incoming text is
 * parsed into calls with an id, a command and arguments, alone or as a list, and malformed or too
 * deeply nested input is refused. Outgoing records, from channels and from answers to calls, pass
 * through a PageQueue that turns them into scripts; the tests collect these in a vector instead of
 * running them in a page. Records sent from another thread need the GLib main loop to turn before
 * they arrive.
 */
#include "framework/bridge.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework/events.h"
#include "framework/page_queue.h"
#include "framework/runtime.h"

namespace vamoli::fw {
namespace {

TEST(PageMessages, ReadsCallsAndRefusesTheRest) {
  auto call = parse_page_message(R"({"id": 7, "cmd": "log_line", "args": {"escopo": "a", "mensagem": "b"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->cmd, "log_line");
  EXPECT_EQ(call->args.dump(), R"({"escopo":"a","mensagem":"b"})");
  // Missing arguments read as an empty object, so a command without parameters need not send any.
  EXPECT_EQ(parse_page_message(R"({"id": 1, "cmd": "system_info"})")->args, Json::object());
  // The id must be a whole number that is not negative, the command a nonempty string, and the
  // arguments, when given, an object.
  for (const char* text : {"", "not json", "[1]", R"({"cmd":"x"})", R"({"id":-1,"cmd":"x"})", R"({"id":1.5,"cmd":"x"})",
                           R"({"id":"1","cmd":"x"})", R"({"id":1,"cmd":""})", R"({"id":1,"cmd":3})",
                           R"({"id":1,"cmd":"x","args":[1]})"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_page_message(text));
  }
}

// A value nested 50,000 levels deep used to end the process; JSON.stringify of half an emoji
// made the whole call unreadable, so its promise never settled.
TEST(PageMessages, BoundNestingAndReadLoneSurrogatesAsReplacement) {
  // The message object and its args object are two levels themselves. With kMaxPageJsonDepth - 2
  // brackets the text is exactly at the limit, and one bracket more is refused.
  auto nested = [](int depth, std::string_view inner) {
    return R"({"id":1,"cmd":"log_line","args":{"escopo":)" + std::string(depth, '[') + std::string(inner) +
           std::string(depth, ']') + "}}";
  };
  EXPECT_TRUE(parse_page_message(nested(kMaxPageJsonDepth - 2, "1")));
  EXPECT_FALSE(parse_page_message(nested(kMaxPageJsonDepth - 1, "1")));
  EXPECT_FALSE(parse_page_message(nested(50000, "1")));
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_page_message(nested(1, "\"" + std::string(50000, '[') + "\"")));

  struct Case {
    const char* escaped;
    const char* read;
  };
  // The bytes EF BF BD are U+FFFD, the replacement character. Only the unpaired half is replaced:
  // in the fourth row the first high half goes and the pair behind it survives. The literal is
  // split before "b" because b is a hex digit and would be taken into the \xBD escape.
  for (auto [escaped, read] : std::initializer_list<Case>{
           {R"(\ud83d)", "\xEF\xBF\xBD"},                       // high half alone, at the end
           {R"(a\ud83db)", "a\xEF\xBF\xBD" "b"},                  // high half before a letter
           {R"(\ude00x)", "\xEF\xBF\xBDx"},                      // low half alone
           {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // lone high, then a pair
           {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},                // a whole pair stays
           {R"(\\ud83d)", "\\ud83d"},                               // an escaped backslash, not an escape
           {R"(\u00e9\"\n)", "\xC3\xA9\"\n"}}) {
    SCOPED_TRACE(escaped);
    // The text goes in as it stands, so the JSON reader sees the escapes themselves and not
    // characters already decoded.
    auto call = parse_page_message(std::string(R"({"id":2,"cmd":"log_line","args":{"mensagem":")") + escaped + "\"}}");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args["mensagem"].get<std::string>(), read);
  }
}

TEST(PageMessages, AListCarriesTheCallsOfOneTurnInOrder) {
  auto list = parse_page_messages(R"([{"id": 3, "cmd": "a"}, {"id": 4}, {"id": 5, "cmd": "b", "args": {"x": 1}}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0]->cmd, "a");
  EXPECT_FALSE((*list)[1]);  // a bad entry is only itself refused
  EXPECT_EQ((*list)[2]->id, 5u);
  EXPECT_EQ((*list)[2]->args, Json({{"x", 1}}));
  auto one = parse_page_messages(R"( {"id": 1, "cmd": "system_info"})");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0]->cmd, "system_info");
  // A single object is not treated like a list entry: without a command the whole text is refused.
  EXPECT_FALSE(parse_page_messages(R"({"id": 1})"));
  EXPECT_FALSE(parse_page_messages("[{"));
  // A call in a list may nest as deep as a call alone, and no deeper.
  auto nested = [](int depth) {
    // The brackets of the list come on top of the limit, so a call has the same room as when sent
    // alone. One call past the limit refuses the entire list, unlike an entry that is merely
    // malformed.
    return R"([{"id": 1, "cmd": "c", "args": {"v": )" + std::string(depth, '[') + std::string(depth, ']') + "}}]";
  };
  auto deep = parse_page_messages(nested(kMaxPageJsonDepth - 2));
  ASSERT_TRUE(deep);
  EXPECT_TRUE((*deep)[0]);
  EXPECT_FALSE(parse_page_messages(nested(kMaxPageJsonDepth - 1)));
}

TEST(PageMessages, InitScriptCarriesLabelAndConfiguration) {
  // The label is inserted as a quoted string, so its quotation marks must come out escaped, while
  // the configuration is JSON already and goes in unchanged.
  auto script = bridge_init_script("child-\"x\"", R"({"profile":"e2e"})");
  EXPECT_NE(script.find(R"(label: "child-\"x\"")"), std::string::npos);
  EXPECT_NE(script.find(R"(config: {"profile":"e2e"})"), std::string::npos);
  EXPECT_NE(script.find(R"(appOrigin: "vamoli://localhost")"), std::string::npos);
}

TEST(PageChannels, AcceptOnlyTheChannelForm) {
  std::vector<std::string> scripts;
  auto queue = std::make_shared<PageQueue>([&](const std::string& s) { scripts.push_back(s); });
  auto resolve = page_channel_resolver(queue);
  auto channel = resolve(Json("__CHANNEL__:12"));
  ASSERT_TRUE(channel);
  (*channel)->send(Json{{"done", 1}});  // on the main thread: delivered at once
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], R"(window.__VAMOLI__&&window.__VAMOLI__.deliver({"type":"channel","channel":12,"record":{"done":1}});)");
  // No digits, a trailing letter, a sign, a bare number and a missing prefix: the number must be
  // digits alone right to the end of a string with the prefix.
  for (const Json& bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:1x"), Json("__CHANNEL__:-1"), Json(12), Json("12")}) {
    SCOPED_TRACE(bad.dump());
    auto refused = resolve(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, invalid_channel_text(bad));
  }
}

TEST(PageQueue, KeepsTheOrderOfEveryThreadAndDropsAfterClose) {
  std::vector<std::string> scripts;
  auto queue = std::make_shared<PageQueue>([&](const std::string& s) { scripts.push_back(s); });
  constexpr int kRecords = 300;
  // The worker sends 300 records and then resolves its call, so the answer must arrive behind all
  // of them.
  std::thread worker([&] {
    auto responder = std::make_shared<PageResponder>(queue, Json(5));
    PageChannel channel(queue, 9);
    for (int i = 0; i < kRecords; ++i) channel.send(Json(i));
    responder->resolve(Json("fim"));
  });
  // Joining before the loop turns works because sending does not wait for delivery. The loop after
  // it then blocks until the 301 scripts are there.
  worker.join();
  while (scripts.size() < kRecords + 1) g_main_context_iteration(nullptr, TRUE);
  // The closing brace is part of the search, so that record 1 is not found in the script of record
  // 10.
  for (int i = 0; i < kRecords; ++i)
    ASSERT_NE(scripts[i].find(R"("record":)" + std::to_string(i) + "}"), std::string::npos) << scripts[i];
  EXPECT_NE(scripts.back().find(R"({"type":"answer","id":5,"ok":true,"value":"fim"})"), std::string::npos);

  queue->close();
  queue->push(Json("late"));
  // Runs whatever is still pending without blocking; a late record that had been queued would be
  // delivered here and change the count.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(scripts.size(), kRecords + 1u);
}

TEST(PageQueue, InvalidTextBecomesReplacementCharacters) {
  // The byte FF cannot occur in UTF-8, but a file name may contain it. It has to become a
  // replacement character so that the record can still be sent.
  auto script = PageQueue::delivery_script(Json{{"path", std::string("a\xff" "b")}});
  EXPECT_NE(script.find("a\xef\xbf\xbd" "b"), std::string::npos);
}

TEST(Events, NamesOfLettersDigitsAndFourMarks) {
  // The accepted names show the four marks: colon, hyphen, slash and underscore. A dot, a space,
  // an accented letter and a trailing line break are refused, as is an empty name.
  for (const char* ok : {"uploader:signout", "api-tier-changed", "a/b_c", "X1"}) EXPECT_TRUE(check_event_name(ok)) << ok;
  for (const char* bad : {"", "a b", "a.b", "ç", "a\n"}) EXPECT_FALSE(check_event_name(bad)) << bad;
}

}  // namespace
}  // namespace vamoli::fw
