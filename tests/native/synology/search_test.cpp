// The search by stems against the fake FileStation: its polling, give-up and clean-up.
#include <algorithm>

#include "nas_fixture.h"

namespace vamoli::synology::testing {
namespace {

// Tallies of logged requests by the value of their method parameter. Requests with another method
// leave the three counts as they were.
struct Calls {
  int starts = 0;
  int polls = 0;
  int cleans = 0;
};

// Walks the parameters of each logged request and adds the comparisons as 0 or 1. The count covers
// the whole log it is given, so a test that loops over cases depends on nas().reset() to start
// from zero.
Calls count_calls(const std::vector<Logged>& log) {
  Calls calls;
  for (const auto& entry : log)
    for (const auto& [key, value] : entry.params)
      if (key == "method") {
        calls.starts += value == "start";
        calls.polls += value == "list";
        calls.cleans += value == "clean";
      }
  return calls;
}

// Keeps the order of the answer, so callers can check the sorting on the result. A failed search
// gives an empty list, the same as a search without matches.
std::vector<std::string> paths_of(const lib::Answer& answer) {
  std::vector<std::string> out;
  if (answer)
    for (const auto& match : *answer) out.push_back(match["path"]);
  return out;
}

TEST_F(NasTest, SearchFindsEachWantedImageOnceAcrossFoldersSortedByPath) {
  auto sid = nas().sign_in();
  // /photo holds /photo/2024: the overlap must not repeat a file.
  auto found = find_by_stems(env, at(), sid, {"/photo/2024", "/photo", "/backup"}, {"IMG_0001", "img_0002"});
  ASSERT_TRUE(found.ok()) << found.error().message;
  // The dumped text is compared, so the order of the keys counts as well as their values. The path
  // keeps the case of the file name, while stem and ext come in lower case.
  EXPECT_EQ(found->dump(),
            R"([{"path":"/photo/2024/IMG_0001.CR3","stem":"img_0001","ext":"cr3","isRaw":true,"size":1500},)"
            R"({"path":"/photo/2024/IMG_0001.jpg","stem":"img_0001","ext":"jpg","isRaw":false,"size":700},)"
            R"({"path":"/photo/2024/img_0002.JPG","stem":"img_0002","ext":"jpg","isRaw":false,"size":300},)"
            R"({"path":"/photo/2025/IMG_0001.CR3","stem":"img_0001","ext":"cr3","isRaw":true,"size":1600}])");
  auto calls = count_calls(nas().log());
  // Overlapping folders still get one task each: three folders make three starts. The repeated
  // files are dropped from the answer, not from the searching. Each task is finished at its first
  // poll, so there is nothing to wait for.
  EXPECT_EQ(calls.starts, 3);
  EXPECT_EQ(calls.polls, 3);
  EXPECT_EQ(calls.cleans, 3);
  EXPECT_EQ(waits, 0);
}

TEST_F(NasTest, SearchPollsUntilFinishedAndCleansEveryTask) {
  auto sid = nas().sign_in();
  struct Case {
    const char* name;
    Json search;  // the fake's search script for /photo/2024
    int polls;
    int waits;
  };
  // Waits fall between polls, so finishing on poll 3 takes 2 of them, while giving up also waits
  // after the last poll: 60 and 60. In the last two cases the script asks for two polls, but a
  // finished value that is missing or is text ends the search after one.
  const Case cases[] = {
      {"finishes on the third poll", {{"polls", {{"/photo/2024", 3}}}}, 3, 2},
      {"never finishes: gives up after 60 polls", {{"polls", {{"/photo/2024", -1}}}}, 60, 60},
      {"no finished key: done after one poll", {{"polls", {{"/photo/2024", 2}}}, {"finished", {{"/photo/2024", "absent"}}}}, 1, 0},
      {"finished as text: done after one poll", {{"polls", {{"/photo/2024", 2}}}, {"finished", {{"/photo/2024", "string"}}}}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts below are for one case, so the log of the previous one must be gone. The new
    // session is opened after the reset and before the search script is set.
    nas().reset();
    sid = nas().sign_in();
    nas().script({{"search", c.search}});
    // This counter lives in the fixture and adds up over searches: without the zero the second
    // case would see 62 waits instead of 60.
    waits = 0;
    auto found = find_by_stems(env, at(), sid, {"/photo/2024"}, {"IMG_0001"});
    ASSERT_TRUE(found.ok()) << found.error().message;
    auto calls = count_calls(nas().log());
    EXPECT_EQ(calls.polls, c.polls);
    EXPECT_EQ(waits, c.waits);
    // Giving up after 60 polls still cleans the task, like a normal finish.
    EXPECT_EQ(calls.cleans, 1);
    EXPECT_TRUE(nas().state()["tasks"]["FileStation_0001"]["cleaned"].get<bool>());
    // Whatever the polls found by then is answered; an unfinished task returns a growing
    // share of its files from offset 0, so the same paths come back poll after poll.
    EXPECT_FALSE(paths_of(found).empty());
    auto paths = paths_of(found);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    // adjacent_find compares neighbours only. It proves that no path is repeated because the line
    // above has shown the list to be sorted.
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
  }
}

TEST_F(NasTest, SearchSkipsAFolderWithoutTaskAndGoesOn) {
  auto sid = nas().sign_in();
  nas().script({{"search", {{"noTask", {"/photo/2024"}}}}});
  EXPECT_EQ(paths_of(find_by_stems(env, at(), sid, {"/photo/2024", "/photo/2025"}, {"IMG_0001"})),
            std::vector<std::string>{"/photo/2025/IMG_0001.CR3"});
  auto calls = count_calls(nas().log());
  // Both folders are started, but the one that got no task is neither polled nor cleaned, which
  // leaves one of each for /photo/2025.
  EXPECT_EQ(calls.starts, 2);
  EXPECT_EQ(calls.polls, 1);
  EXPECT_EQ(calls.cleans, 1);
}

TEST_F(NasTest, AFailedPollFailsTheSearchWithoutCleaning) {
  auto sid = nas().sign_in();
  // The session lasts for the start and one poll of an unfinished task.
  nas().script({{"search", {{"polls", {{"/photo/2024", 5}}}}}, {"expireAfter", 2}});
  EXPECT_EQ(message(find_by_stems(env, at(), sid, {"/photo/2024"}, {"IMG_0001"})), "Sessão expirada. Reconecte ao Synology.");
  auto calls = count_calls(nas().log());
  // The start and the first poll use up the two requests of the session. The second poll is logged
  // too, and its refusal ends the search.
  EXPECT_EQ(calls.polls, 2);
  EXPECT_EQ(calls.cleans, 0);

  // A poll that gets no answer has its own message.
  nas().reset();
  sid = nas().sign_in();
  nas().script({{"search", {{"polls", {{"/photo/2024", 5}}}}}});
  // The first fault serves a single request, the start, with a made-up task id. The second fault
  // then holds the poll that follows.
  nas().fault({{"match", "/webapi/entry.cgi"}, {"times", 1}, {"action", "status"}, {"status", 200},
               {"body", R"({"success":true,"data":{"taskid":"T9"}})"}});
  nas().fault({{"match", "/webapi/entry.cgi"}, {"action", "hang"}});
  // A hanging poll ends only by this timeout, so it is kept short for the test.
  env.request_timeout = std::chrono::milliseconds(500);
  auto text = message(find_by_stems(env, at(), sid, {"/photo/2024"}, {"IMG_0001"}));
  EXPECT_TRUE(text.starts_with("Falha ao ler resultados do Synology: ")) << text;
  EXPECT_EQ(count_calls(nas().log()).cleans, 0);
}

TEST_F(NasTest, CertificateChecksFollowAllowInvalidCert) {
  // Both logins use the same listener and credentials, and only the flag differs. The empty log
  // after the refusal shows that the connection ends before the request with the password is sent.
  auto refused = message(login(env, at(Listener::Https, false), "admin", "segredo"));
  EXPECT_TRUE(refused.starts_with("Não foi possível conectar ao Synology: ")) << refused;
  EXPECT_TRUE(nas().log(Listener::Https).empty()) << "no request reaches an untrusted server";

  auto sid = login(env, at(Listener::Https, true), "admin", "segredo");
  ASSERT_TRUE(sid.ok()) << sid.error().message;
  EXPECT_TRUE(sid->is_string());
  EXPECT_EQ(nas().log(Listener::Https).size(), 1u);
}

}  // namespace
}  // namespace vamoli::synology::testing
