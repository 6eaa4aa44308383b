/*
 * Runs plugin calls from end to end against a headless host and a fake notifier. A test posts a
 * call to the host's loop, which runs on its own thread, and gets a future for the answer; the
 * handler runs there and settles it through a responder. Calls that open a message box stay
 * pending until the test answers the box. Effects such as shown notifications, opened addresses
 * and emitted events are read from the fakes once the answer is in.
 */
#include "desktop/plugins.hpp"

#include <gtest/gtest.h>

#include <future>

#include "common/serial_worker.hpp"
#include "desktop/fake_host.hpp"
#include "desktop/notifier.hpp"

namespace marplune::desktop {
namespace {

using namespace std::chrono_literals;

class FakeNotifier final : public Notifier {
 public:
  bool available() override { return true; }
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override {
    shown.emplace_back(title + ": " + body);
    return {};
  }
  // There is no lock here, so a test must read this only after the answer to its notify call has
  // arrived.
  std::vector<std::string> shown;
};

// Plugin calls from the main page, on a headless host whose loop runs on a thread of its own.
struct Plugins : ::testing::Test {
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  AppContext context = build_app_context(embedded_frontend_assets());
  FakeNotifier notifier;
  UpdateOffers offers;
  SerialWorker background{"plugin-test"};
  // Declared last and so destroyed first: the destructor of a future from std::async waits for the
  // loop to return, and the loop's tasks use the members above.
  std::future<int> loop;

  void SetUp() override {
    loop = std::async(std::launch::async, [this] { return host->run({}); });
  }
  void TearDown() override {
    host->request_exit(0);
    // The exit test has already taken the loop's result with get(), which leaves the future
    // invalid, and waiting on an invalid future is undefined.
    if (loop.valid()) loop.wait_for(10s);
  }

  std::future<CallResult> call(std::string command, Json arguments, CallOrigin origin = {true, "main"}) {
    // Shared because the answer may come after the posted task has finished, as it does for a
    // message box; the responder then keeps the promise alive.
    auto promise = std::make_shared<std::promise<CallResult>>();
    auto answer = promise->get_future();
    // The handler runs on the loop's thread, not the test's. The command and its arguments are
    // moved into the task because this function returns before the task need have run.
    host->post([this, promise, command = std::move(command), arguments = std::move(arguments), origin] {
      handle_plugin_call({*host, context, notifier, background, offers}, {command, arguments, origin},
                         [promise](CallResult result) { promise->set_value(std::move(result)); });
    });
    return answer;
  }
  // Waits at most ten seconds, so a call that is never answered fails its comparison with "no
  // answer" instead of hanging the test.
  CallResult answer(std::future<CallResult> pending) {
    if (pending.wait_for(10s) != std::future_status::ready) return std::unexpected("no answer");
    return pending.get();
  }
};

TEST_F(Plugins, GrantedCommandsRunAndTheRestAreRefusedOrUnknown) {
  // A successful result is JSON text, so a command without a value answers with the word null, and
  // the version below carries its own quotes.
  EXPECT_EQ(answer(call("plugin:window|set_title", {{"title", "Marplune - project"}})), CallResult("null"));
  EXPECT_EQ(answer(call("plugin:app|version", Json::object())), CallResult("\"0.15.2\""));
  EXPECT_EQ(answer(call("plugin:notification|notify", {{"title", "t"}, {"body", "b"}})), CallResult("null"));
  EXPECT_EQ(notifier.shown, std::vector<std::string>{"t: b"});
  // A command outside every area is unknown to any page; an area's command that the calling page
  // or window holds no grant for is refused by the gate; a granted one with nothing here to run it
  // is unknown.
  const struct {
    const char* command;
    CallOrigin origin;
    const char* refusal;
  } rows[] = {
      {.command = "plugin:nosuch|thing", .origin = {true, "main"}, .refusal = "Command plugin:nosuch|thing not found"},
      {.command = "plugin:nosuch|thing", .origin = {false, ""}, .refusal = "Command plugin:nosuch|thing not found"},
      {.command = "window|set_title", .origin = {true, "main"}, .refusal = "Command window|set_title not found"},
      {.command = "plugin:window|close",
       .origin = {true, "main"},
       .refusal = "Command plugin:window|close not allowed by ACL"},
      {.command = "plugin:menu|new", .origin = {true, "main"}, .refusal = "Command plugin:menu|new not allowed by ACL"},
      {.command = "plugin:path|join", .origin = {true, "main"}, .refusal = "Command plugin:path|join not found"},
      {.command = "plugin:window|set_title",
       .origin = {false, "main"},
       .refusal = "Command plugin:window|set_title not allowed by ACL"},
      {.command = "plugin:window|set_title",
       .origin = {true, "settings"},
       .refusal = "Command plugin:window|set_title not allowed by ACL"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(answer(call(row.command, {{"title", "x"}}, row.origin)), CallResult(std::unexpected(row.refusal)))
        << row.command;
  }
  EXPECT_EQ(answer(call("plugin:shell|open", {{"path", "https://example.com"}})), CallResult("null"));
  EXPECT_EQ(host->opened_uris(), std::vector<std::string>{"https://example.com"});
  // The refused path must not reach the host either, so the list still holds just the one address
  // opened before.
  EXPECT_FALSE(answer(call("plugin:shell|open", {{"path", "/etc"}})));
  EXPECT_EQ(host->opened_uris().size(), 1u);
}

TEST_F(Plugins, MessageAskAndConfirmShareOneCommandAndAnswerWithTheChoice) {
  // Ok and Yes answer true; Cancel answers false, and so does closing the box without a choice.
  const std::tuple<const char*, MessageAnswer, const char*> cases[] = {
      {"OkCancel", MessageAnswer::Ok, "true"},
      {"OkCancel", MessageAnswer::Cancel, "false"},
      {"YesNo", MessageAnswer::Yes, "true"},
      {"YesNo", MessageAnswer::Closed, "false"},
  };
  for (const auto& [buttons, chosen, reply] : cases) {
    // The answer cannot be awaited yet: the call stays open until the box is answered below, so
    // waiting here would only run into the time limit.
    auto pending = call("plugin:dialog|message",
                        {{"message", "Delete it?"}, {"title", "Sure?"}, {"kind", "warning"}, {"buttons", buttons}});
    auto box = host->wait_for_message_box(10s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Delete it?");
    EXPECT_EQ(box->level, MessageLevel::Warning);
    host->answer_message_box(chosen);
    EXPECT_EQ(answer(std::move(pending)), CallResult(reply)) << buttons;
  }
}

// The page words its questions' buttons ("Update", "Later"); a box built without them shows the
// stock "Yes" and "No". Only a yes/no question carries labels; the others keep OK and Cancel.
TEST_F(Plugins, QuestionsCarryThePageButtonLabels) {
  const struct {
    const char* buttons;
    const char* accept;
    const char* decline;
  } rows[] = {
      {.buttons = "YesNo", .accept = "Update", .decline = "Later"},
      {.buttons = "OkCancel", .accept = "", .decline = ""},
  };
  // Both rows send the same two labels, so the empty ones expected for OkCancel show that the
  // labels are dropped there.
  for (const auto& row : rows) {
    auto pending = call(
        "plugin:dialog|message",
        {{"message", "Install?"}, {"buttons", row.buttons}, {"yesButtonLabel", "Update"}, {"noButtonLabel", "Later"}});
    auto box = host->wait_for_message_box(10s);
    ASSERT_TRUE(box) << row.buttons;
    EXPECT_EQ(box->accept_label, row.accept) << row.buttons;
    EXPECT_EQ(box->decline_label, row.decline) << row.buttons;
    // Every box has to be answered, since the call is settled by it and the next row waits for a
    // box of its own.
    host->answer_message_box(MessageAnswer::Closed);
    EXPECT_EQ(answer(std::move(pending)), CallResult("false"));
  }
}

// Install takes the handle a check gave; without an offer under it nothing is fetched.
TEST_F(Plugins, InstallRefusesAHandleNoCheckOffered) {
  // The number 7 is a well-formed handle, but no check has filled the offers; text, a negative
  // number and null get the same refusal, not an error about their type.
  for (const Json& rid : {Json(7), Json("7"), Json(-1), Json(nullptr)}) {
    EXPECT_EQ(answer(call("plugin:updater|download_and_install", {{"rid", rid}})),
              CallResult(std::unexpected("no update was offered under this handle")))
        << rid.dump();
  }
}

TEST_F(Plugins, EmittedEventsReachThePageAndExitEndsTheLoopWithTheCode) {
  // Colons, hyphens and slashes are accepted in an event name, while the name further down, with a
  // space and an exclamation mark, is refused.
  EXPECT_EQ(answer(call("plugin:event|emit", {{"event", "bee:manual-restart:p/a"}, {"payload", nullptr}})),
            CallResult("null"));
  ASSERT_EQ(host->events().size(), 1u);
  EXPECT_EQ(host->events()[0].name, "bee:manual-restart:p/a");
  EXPECT_FALSE(answer(call("plugin:event|emit", {{"event", "bad name!"}})));
  // The exit call must still get its answer, although it also ends the loop that runs the calls;
  // the code 3 then comes out as the loop's return value.
  EXPECT_EQ(answer(call("plugin:process|exit", {{"code", 3}})), CallResult("null"));
  ASSERT_EQ(loop.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(loop.get(), 3);
}

}  // namespace
}  // namespace marplune::desktop
