#include "desktop/page_calls.hpp"

#include <gtest/gtest.h>

#include <future>

#include "common/json.hpp"
#include "desktop/automation_seams.hpp"
#include "desktop/fake_host.hpp"
#include "desktop/page_bridge.hpp"

namespace marplune::desktop {
namespace {

using namespace std::chrono_literals;

// Long enough only for a hang: every answer here is one main-loop turn away.
constexpr auto kAnswerLimit = 30s;

// The page side of a hub whose channels the automation commands count; nothing is ever sent.
class SilentPage final : public PageScripts {
 public:
  void post(std::function<void()>) override {}
  void evaluate(std::string, std::function<void()>) override {}
  void deliver_channels(std::string, std::function<void()>) override {}
};

// A headless host whose loop runs on a thread of its own, with the program's commands standing in
// as one that names the command and the window it came from.
class RunningHost {
 public:
  explicit RunningHost(std::optional<PageCallAutomation> automation, bool with_commands = true)
      : host_(std::make_shared<FakeHost>(automation)) {
    Host::Handlers handlers;
    if (with_commands) {
      handlers.on_command = [](PageCall call, CallResponder respond) {
        respond(to_compact(Json(call.command + " from " + call.origin.window_label)));
      };
    }
    loop_ = std::async(std::launch::async, [this, handlers] { return host_->run(handlers); });
  }
  RunningHost(const RunningHost&) = delete;
  RunningHost& operator=(const RunningHost&) = delete;
  ~RunningHost() {
    host_->request_exit(0);
    loop_.wait();
  }

  FakeHost& host() { return *host_; }

  // Posts one call as the bootstrap writes it and waits for its answer.
  std::optional<CallResult> call(const std::string& call_key, Json message,
                                 const std::string& page_uri = "marplune://localhost/") {
    message["call"] = call_key;
    host_->post_page_message(to_compact(message), page_uri);
    return host_->wait_for_page_answer(call_key, kAnswerLimit);
  }

 private:
  std::shared_ptr<FakeHost> host_;
  std::future<int> loop_;
};

// An answer as a failure message shows it.
std::string answer_text(const std::optional<CallResult>& answer) {
  if (!answer) return "no answer";
  return *answer ? "answers " + **answer : "rejects with " + answer->error();
}

enum class CallToken { Right, Wrong, Missing };

struct RoutingCase {
  const char* name;
  bool automated;
  const char* page_uri;
  CallToken token;
  const char* command;
  Json arguments;
  CallResult expected;
};

TEST(PageCallRouting, EachCallIsCheckedThenAnsweredByTheOneWhoseNameItIs) {
  SilentPage page;
  const auto hub = ChannelHub::create(page);
  const ChannelPtr open_channel = hub->open(7);
  RunningHost plain(std::nullopt);
  RunningHost automated(PageCallAutomation{.channels = *hub, .own_update_server = false});
  const std::string app_page = "marplune://localhost/index.html";
  const auto refused = [](const std::string& command) {
    return CallResult(std::unexpected("Refused " + command + ": calls are accepted only from the app's own page"));
  };
  const RoutingCase cases[] = {
      {"a command from the app's page", false, app_page.c_str(), CallToken::Right, "list_bees", Json::object(),
       CallResult(R"("list_bees from main")")},
      {"another origin", false, "https://example.com/", CallToken::Right, "list_bees", Json::object(),
       refused("list_bees")},
      {"an origin that only begins like the app's", false, "marplune://localhost.example.com/", CallToken::Right,
       "list_bees", Json::object(), refused("list_bees")},
      {"a view with no address", false, "", CallToken::Right, "list_bees", Json::object(), refused("list_bees")},
      {"a wrong token", false, app_page.c_str(), CallToken::Wrong, "list_bees", Json::object(), refused("list_bees")},
      {"no token", false, app_page.c_str(), CallToken::Missing, "list_bees", Json::object(),
       CallResult(std::unexpected("unreadable call: token and cmd must be strings"))},
      {"an automation command of a normal start", false, app_page.c_str(), CallToken::Right, "automation:channel_count",
       Json::object(), CallResult(R"("automation:channel_count from main")")},
      {"an automation command under automation", true, app_page.c_str(), CallToken::Right, "automation:channel_count",
       Json::object(), CallResult("1")},
      {"the sample text under automation", true, app_page.c_str(), CallToken::Right, "automation:sample_text",
       Json{{"length", 40}, {"seed", 9}}, CallResult(to_compact(Json(sample_text(40, 9))))},
      {"a refused automation command", true, "https://example.com/", CallToken::Right, "automation:channel_count",
       Json::object(), refused("automation:channel_count")},
      {"a plugin call", false, app_page.c_str(), CallToken::Right, "plugin:app|framework_version", Json::object(),
       CallResult(R"("headless")")},
      {"a plugin call under automation", true, app_page.c_str(), CallToken::Right, "plugin:app|framework_version",
       Json::object(), CallResult(R"("headless")")},
      {"an unknown plugin", false, app_page.c_str(), CallToken::Right, "plugin:nosuch|thing", Json::object(),
       CallResult(std::unexpected("Command plugin:nosuch|thing not found"))},
      {"a refused plugin call", false, "https://example.com/", CallToken::Right, "plugin:app|framework_version",
       Json::object(), refused("plugin:app|framework_version")},
  };
  int call_number = 0;
  for (const RoutingCase& row : cases) {
    RunningHost& running = row.automated ? automated : plain;
    Json message{{"cmd", row.command}, {"args", row.arguments}};
    if (row.token == CallToken::Right) message["token"] = running.host().page_token();
    if (row.token == CallToken::Wrong) message["token"] = std::string(running.host().page_token().size(), '0');
    EXPECT_EQ(answer_text(running.call("k:" + std::to_string(++call_number), message, row.page_uri)),
              answer_text(row.expected))
        << row.name;
  }
}

TEST(PageCallRouting, ACommandNoOneDefinesIsNotFound) {
  RunningHost running(std::nullopt, /*with_commands=*/false);
  const Json message{{"token", running.host().page_token()}, {"cmd", "list_bees"}, {"args", Json::object()}};
  EXPECT_EQ(answer_text(running.call("k:1", message)), "rejects with Command list_bees not found");
}

// A command body that answers twice (once from its worker, once from a time-out, say) must not
// settle the page's call twice: only the first answer is delivered.
TEST(PageCallRouting, OnlyTheFirstAnswerOfACallIsDelivered) {
  auto host = std::make_shared<FakeHost>();
  Host::Handlers handlers;
  handlers.on_command = [](PageCall call, CallResponder respond) {
    respond(to_compact(Json(call.command + " first")));
    respond(to_compact(Json(call.command + " second")));
  };
  auto loop = std::async(std::launch::async, [&] { return host->run(handlers); });
  const std::string token = host->page_token();
  for (const char* key : {"k:1", "k:2"}) {
    host->post_page_message(to_compact(Json{{"token", token}, {"call", key}, {"cmd", key}, {"args", Json::object()}}),
                            "marplune://localhost/");
  }
  // The answers reach the page in the order they were given, so once the second call's first answer
  // is in, a second answer to the first call would have been delivered before it.
  EXPECT_EQ(answer_text(host->wait_for_page_answer("k:2", kAnswerLimit)), R"(answers "k:2 first")");
  EXPECT_EQ(answer_text(host->wait_for_page_answer("k:1", kAnswerLimit)), R"(answers "k:1 first")");
  host->request_exit(0);
  loop.wait();
}

}  // namespace
}  // namespace marplune::desktop
