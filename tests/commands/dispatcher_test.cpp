/*
 * Follows a command call from its name and JSON arguments to its reply. The first tests call
 * dispatch directly on their own thread; the later ones submit to a running Dispatcher, whose
 * workers answer through a callback that fills a promise. To show which calls wait for which, a
 * test holds one call open on purpose, submits others, and checks that they are answered while the
 * first is still pending, or that they are not. The last test compares the application's table
 * with the list of command names.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/command_registry.hpp"
#include "app/shared_state.hpp"
#include "commands/git/held_checkout_repo.hpp"
#include "process_manager/process_manager.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"

namespace marplune::commands {
namespace {

using namespace std::chrono_literals;

// An upper bound for a wait, not a delay: a wait ends as soon as its condition holds, so the full
// 20 s pass just when something is stuck.
constexpr auto kPatience = 20s;

// The application's real table and state with a recording event sink. Members are initialised from
// top to bottom, and state needs events while context needs state, so their order matters. The
// context shares its pointers with state, which lets a test see through state what a command
// changed. The hooks left empty are filled in by the test that needs them.
struct Registry {
  std::shared_ptr<marplune::testing::RecordingSink> events = std::make_shared<marplune::testing::RecordingSink>();
  app::SharedState state = app::make_shared_state(events);
  CommandTable table = app::build_command_table();
  CommandContext context{.process_manager = state.process_manager,
                         .port_state = state.port_state,
                         .token_tracking = state.token_tracking,
                         .events = events,
                         .clipboard = nullptr,
                         .shell_environment = {},
                         .resolve_channel = {},
                         .before_replacing_file = {}};
};

// A call with bad arguments is answered with an error that names the key, and the process list
// stays empty. Command names are case-sensitive (List_bees is not found), and a key the command
// does not ask for is ignored, as the list_bees row shows.
TEST(Dispatcher, ArgumentsAreTakenByNameAndTypeBeforeAnyBodyRuns) {
  Registry registry;
  struct Case {
    const char* command;
    std::optional<Json> arguments;
    CommandReply reply;
  };
  // Arguments of std::nullopt stand for a call that came with a bytes payload, which is not the
  // same as an empty object. For write_pty the error then names beeId, although data is missing
  // just as much.
  const Case cases[] = {
      {"spawn_bee", Json::parse(R"({"beeId":"a","name":"a","interactive":false,"channel":"__CHANNEL__:1"})"),
       std::unexpected("invalid args `config` for command `spawn_bee`: command spawn_bee missing required key config")},
      {"resize_pty", Json::parse(R"({"beeId":"a","cols":70000,"rows":24})"),
       std::unexpected("invalid args `cols` for command `resize_pty`: invalid value: integer `70000`, expected u16")},
      {"write_pty", Json::parse(R"({"beeId":"a","data":"ls\r"})"),
       std::unexpected("invalid args `data` for command `write_pty`: invalid type: string \"ls\\r\", expected a "
                       "sequence")},
      {"write_pty", std::nullopt,
       std::unexpected("invalid args `beeId` for command `write_pty`: command write_pty expected a value for key beeId "
                       "but the IPC call used a bytes payload")},
      {"List_bees", Json::object(), std::unexpected("Command List_bees not found")},
      {"list_bees", Json::parse(R"({"unexpected":true})"), std::string("[]")},
      {"get_bee_status", Json::parse(R"({"beeId":"nobody"})"), std::unexpected("Process not found: nobody")},
      {"set_token_tracking_enabled", Json::parse(R"({"enabled":"no"})"),
       std::unexpected("invalid args `enabled` for command `set_token_tracking_enabled`: invalid type: string \"no\", "
                       "expected a boolean")},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(dispatch(registry.table, each.command, each.arguments, registry.context), each.reply) << each.command;
  }
  EXPECT_TRUE(registry.state.process_manager->list().empty());  // nothing was started
}

// The command receives the switch through the context and the test reads it through state; both
// hold the same pointer. The text null is the JSON reply of a command that has no value to return.
TEST(Dispatcher, TheTokenSwitchStartsOnAndTheCommandSetsIt) {
  Registry registry;
  EXPECT_TRUE(registry.state.token_tracking->load());
  EXPECT_EQ(
      dispatch(registry.table, "set_token_tracking_enabled", Json::parse(R"({"enabled":false})"), registry.context),
      CommandReply(std::string("null")));
  EXPECT_FALSE(registry.state.token_tracking->load());
}

// The exception's text becomes the error reply as it is, with no prefix, so a throwing body still
// gives its caller an answer.
TEST(Dispatcher, ABodyThatThrowsAnswersWithTheText) {
  CommandTable table;
  table.add("explodes", {},
            [](const CommandArgs&, CommandContext&) -> CommandReply { throw std::runtime_error("boom"); });
  CommandContext context;
  EXPECT_EQ(dispatch(table, "explodes", Json::object(), context), CommandReply(std::unexpected("boom")));
}

// A slow body (a git run, a tree kill) must hold up only the calls behind it, never the caller.
TEST(Dispatcher, TheWorkerRunsCallsOneAtATimeInArrivalOrder) {
  // The body below holds references to these locals. They are declared before the dispatcher, so
  // it is destroyed before they are.
  auto table = std::make_shared<CommandTable>();
  std::mutex mutex;
  std::vector<std::string> order;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  table->add("slow", {"n"}, [&](const CommandArgs& args, CommandContext&) -> CommandReply {
    // Counts the bodies inside at this moment and keeps the highest count. The sleep that follows
    // makes each body long enough that a second one running beside it would raise the count to 2.
    most_running = std::max(most_running.load(), ++running);
    std::this_thread::sleep_for(20ms);
    std::lock_guard lock(mutex);
    order.push_back(*args.text("n"));
    --running;
    return reply_null();
  });
  auto dispatcher = Dispatcher::start(table, {});
  ASSERT_TRUE(dispatcher);
  std::vector<std::future<CommandReply>> replies;
  for (int i = 0; i < 5; ++i) {
    // A std::promise cannot be copied, so the callback shares it through a pointer. That also
    // keeps it alive after this turn of the loop, since the replies are collected later.
    auto promise = std::make_shared<std::promise<CommandReply>>();
    replies.push_back(promise->get_future());
    (*dispatcher)->submit("slow", Json{{"n", std::to_string(i)}}, [promise](CommandReply reply) {
      promise->set_value(std::move(reply));
    });
  }
  for (auto& reply : replies) {
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get(), CommandReply(std::string("null")));
  }
  // The bodies append their own number, so this is the order in which they ran, not the order in
  // which the replies were collected.
  EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(most_running, 1);
}

// A slow body (a git run, a tree kill) holds up only the general lane: every terminal call sent
// after it is answered while it still runs, so a keystroke never waits for git.
TEST(Dispatcher, TerminalCallsAreAnsweredWhileASlowCallStillRuns) {
  Registry registry;
  // A copy, so that the extra command goes into this test's table and leaves the registry's as it
  // was.
  auto table = std::make_shared<CommandTable>(registry.table);
  std::promise<void> release;
  auto released = release.get_future().share();
  // The body captures a shared_future, which can be copied along with the lambda. Its wait is
  // bounded because a failed assertion leaves the test before release is set, and the body must
  // still come to an end.
  table->add("hold", {}, [released](const CommandArgs&, CommandContext&) -> CommandReply {
    (void)released.wait_for(kPatience);
    return reply_null();
  });
  // Every channel argument resolves to a fresh recording channel, so the attach_channel row can
  // expect the answer of the process lookup. It is set before the dispatcher is started with this
  // context.
  registry.context.resolve_channel = [](const Json&) -> ChannelPtr {
    return std::make_shared<marplune::testing::RecordingChannel>();
  };
  auto dispatcher = Dispatcher::start(table, registry.context);
  ASSERT_TRUE(dispatcher);
  std::promise<CommandReply> held;
  auto held_reply = held.get_future();
  (*dispatcher)->submit("hold", Json::object(), [&held](CommandReply reply) { held.set_value(std::move(reply)); });

  // No bee has to be started for these rows: an unknown id still takes the call through its lane
  // to a definite answer, here an error. The acknowledge_channel row with -1 shows that a refused
  // argument is answered without waiting too.
  const struct {
    const char* command;
    const char* arguments;
    CommandReply reply;
  } cases[] = {
      {"write_pty", R"({"beeId":"t/none","data":[104,105]})", std::unexpected("Process not found: t/none")},
      {"resize_pty", R"({"beeId":"t/none","cols":90,"rows":30})", std::unexpected("Process not found: t/none")},
      {"attach_channel", R"({"beeId":"t/none","channel":"__CHANNEL__:1"})",
       std::unexpected("Process not found: t/none")},
      {"get_bee_status", R"({"beeId":"t/none"})", std::unexpected("Process not found: t/none")},
      {"list_bees", "{}", std::string("[]")},
      {"acknowledge_channel", R"({"channel":"__CHANNEL__:1","bytes":65536})", std::string("null")},
      {"acknowledge_channel", R"({"channel":"__CHANNEL__:1","bytes":-1})",
       std::unexpected(
           "invalid args `bytes` for command `acknowledge_channel`: invalid value: integer `-1`, expected u32")},
      {"close_channel", R"({"channel":"__CHANNEL__:1"})", std::string("null")},
  };
  for (const auto& c : cases) {
    // The callback refers to this local promise, which lives for one turn of the loop, so the
    // reply is awaited before the turn ends.
    std::promise<CommandReply> answered;
    auto reply = answered.get_future();
    (*dispatcher)->submit(c.command, Json::parse(c.arguments), [&answered](CommandReply value) {
      answered.set_value(std::move(value));
    });
    ASSERT_EQ(reply.wait_for(kPatience), std::future_status::ready) << c.command;
    EXPECT_EQ(reply.get(), c.reply) << c.command;
    // The timeout is the proof: the slow call had still not answered when this reply was already
    // in hand. Without this check the test would also pass if the reply had come after the slow
    // call.
    EXPECT_EQ(held_reply.wait_for(0s), std::future_status::timeout) << c.command << " waited for the slow call";
  }
  release.set_value();
  ASSERT_EQ(held_reply.wait_for(kPatience), std::future_status::ready);
}

// What a call answered, taken on whichever worker answers it.
class Answer {
 public:
  // The callback takes its own share of the promise, so a worker can still answer after the Answer
  // object has gone.
  Dispatcher::Reply reply() {
    return [promise = promise_](CommandReply reply) { promise->set_value(std::move(reply)); };
  }
  bool arrives() { return future_.wait_for(kPatience) == std::future_status::ready; }
  bool pending() { return future_.wait_for(0s) == std::future_status::timeout; }
  // Waits without a limit, so the tests check arrives() first. The shared future lets it be asked
  // again afterwards.
  CommandReply get() { return future_.get(); }

 private:
  // Answer keeps a share of its own as well. If the dispatcher drops a callback unused, the
  // promise therefore lives on and the future stays pending; were the callback the sole owner, the
  // future would become ready with a broken promise error. It must stay declared above future_,
  // which is made from it.
  std::shared_ptr<std::promise<CommandReply>> promise_ = std::make_shared<std::promise<CommandReply>>();
  std::shared_future<CommandReply> future_ = promise_->get_future().share();
};

Json folder_arguments(const std::string& dir) { return Json{{"dir", dir}}; }

// A checkout has no time limit, since cutting it off would leave a half-written work tree; on
// the general lane a 30 s checkout held the page's kill_bee for 28.7 s, and spawns and settings
// alike. It holds up only the git commands of its own folder, which then see its result.
TEST(Dispatcher, ACheckoutHoldsUpOnlyTheGitCommandsOfItsFolder) {
  Registry registry;
  testing::HeldCheckoutRepo held;
  testing::GitRepo elsewhere;
  // A process that runs for ten minutes, so kill_bee has something alive to end while the checkout
  // is held.
  project::BeeConfig sleeper;
  sleeper.command = "exec sleep 600";
  ASSERT_TRUE(registry.state.process_manager->spawn_without_channel("t/other-bee", "other", sleeper));
  auto dispatcher = Dispatcher::start(std::make_shared<CommandTable>(registry.table), registry.context);
  ASSERT_TRUE(dispatcher);

  Answer checkout;
  (*dispatcher)->submit("switch_git_branch", Json{{"dir", held.dir()}, {"branch", "other"}}, checkout.reply());
  // Waits until git is really inside the checkout. Calls sent earlier might be answered before it
  // had begun and would prove nothing about waiting.
  ASSERT_TRUE(marplune::testing::eventually([&] { return held.filter_started(); }, kPatience));
  // The same folder written another way is the same lane.
  Answer branch_after;
  (*dispatcher)->submit("get_git_branch", folder_arguments(held.dir() + "/"), branch_after.reply());

  // One row for each kind of call that must get past the checkout: ending a process, a setting, a
  // git query in another repository, and a git command without its dir. The last has no folder to
  // wait for and is answered with the argument error.
  const struct {
    const char* command;
    Json arguments;
    CommandReply reply;
  } answered_meanwhile[] = {
      {"kill_bee", Json{{"beeId", "t/other-bee"}}, std::string("null")},
      {"set_token_tracking_enabled", Json{{"enabled", false}}, std::string("null")},
      {"get_git_branches", folder_arguments(elsewhere.dir()), std::string(R"({"branches":[],"current":""})")},
      {"switch_git_branch", Json{{"branch", "other"}},
       std::unexpected("invalid args `dir` for command `switch_git_branch`: command switch_git_branch missing "
                       "required key dir")},
  };
  for (const auto& c : answered_meanwhile) {
    Answer answer;
    (*dispatcher)->submit(c.command, c.arguments, answer.reply());
    ASSERT_TRUE(answer.arrives()) << c.command << " waited for the checkout";
    EXPECT_EQ(answer.get(), c.reply) << c.command;
    // Checked after each answer, so a checkout that ended early cannot make the rows pass by
    // accident.
    EXPECT_TRUE(checkout.pending()) << c.command;
  }
  EXPECT_FALSE(registry.state.process_manager->get_info("t/other-bee")) << "the kill was done";
  // This query was submitted before the rows above and is still waiting after they were all
  // answered, so it is held by its folder and not by a slow start.
  EXPECT_TRUE(branch_after.pending()) << "a query of the folder went past its checkout";

  held.release();
  ASSERT_TRUE(checkout.arrives());
  EXPECT_EQ(checkout.get(), CommandReply(std::string("null")));
  ASSERT_TRUE(branch_after.arrives());
  // The branch is already "other", so the query ran after the switch and saw its result.
  EXPECT_EQ(branch_after.get(), CommandReply(std::string(R"({"branch":"other","dirty":false,"hasUpstream":false})")));
  EXPECT_TRUE(held.switched_cleanly());
}

// A worker running a checkout is never joined at exit, or SIGTERM 3 s into a 40 s checkout ends
// the program only when the checkout does. Going away, the dispatcher waits for no checkout; the
// checkout goes on, ends as git ends it, and its answer, with nobody left to take it, is dropped.
TEST(Dispatcher, GoingAwayLeavesARunningCheckoutToFinishOnItsOwn) {
  // Declared outside the block below, because the checkout goes on in this repository after the
  // registry and the dispatcher are destroyed at the end of that block.
  testing::HeldCheckoutRepo held;
  Answer checkout;
  {
    Registry registry;
    auto dispatcher = Dispatcher::start(std::make_shared<CommandTable>(registry.table), registry.context);
    ASSERT_TRUE(dispatcher);
    (*dispatcher)->submit("switch_git_branch", Json{{"dir", held.dir()}, {"branch", "other"}}, checkout.reply());
    ASSERT_TRUE(marplune::testing::eventually([&] { return held.filter_started(); }, kPatience));
  }
  // Reaching this line is part of the test: the filter is released just below, so a dispatcher
  // that joined its worker would have hung at the end of the block.
  EXPECT_TRUE(checkout.pending());
  held.release();
  // The worker's thread ends once git has and the answer has been dropped.
  ASSERT_TRUE(
      marplune::testing::eventually([] { return !marplune::testing::has_thread_named("git-worker"); }, kPatience));
  // No answer will come that the test could wait for, so it waits for the end of the worker's
  // thread and then looks. The promise is still held by checkout, so pending means that it was
  // never filled.
  EXPECT_TRUE(checkout.pending()) << "answered after the dispatcher had gone";
  EXPECT_TRUE(held.switched_cleanly());
}

}  // namespace
}  // namespace marplune::commands

namespace marplune::commands {
namespace {

// Works in both directions: a name missing from the table fails the lookup, and a command missing
// from this list fails the size check. Whoever adds or removes a command has to change this list
// too.
TEST(CommandTable, HoldsEveryCommandOfThePage) {
  const CommandTable table = app::build_command_table();
  const char* names[] = {"spawn_bee",
                         "restart_bee",
                         "kill_bee",
                         "write_pty",
                         "resize_pty",
                         "list_bees",
                         "get_bee_status",
                         "attach_channel",
                         "acknowledge_channel",
                         "close_channel",
                         "filter_channel",
                         "load_settings",
                         "save_settings",
                         "load_quab_config",
                         "create_quab_config",
                         "check_gitignore_quab",
                         "set_gitignore_quab",
                         "detect_project_stack",
                         "get_git_branch",
                         "get_git_branches",
                         "switch_git_branch",
                         "get_git_remote_url",
                         "get_git_changes",
                         "get_queen_mcp_status",
                         "get_codex_mcp_status",
                         "get_gemini_mcp_status",
                         "set_queen_mcp",
                         "set_codex_mcp",
                         "set_gemini_mcp",
                         "set_claude_hook",
                         "get_gemini_telemetry_enabled",
                         "set_gemini_telemetry_enabled",
                         "set_token_tracking_enabled",
                         "copy_file_to_temp",
                         "read_image_base64",
                         "list_project_images",
                         "read_clipboard_text",
                         "read_clipboard_image",
                         "read_primary_selection",
                         "write_primary_selection",
                         "save_clipboard_image",
                         "copy_image_to_clipboard",
                         "get_user_shell",
                         "open_in_editor",
                         "reveal_in_finder",
                         "close_splashscreen"};
  for (const char* name : names) EXPECT_NE(table.find(name), nullptr) << name;
  EXPECT_EQ(table.size(), std::size(names));
}

}  // namespace
}  // namespace marplune::commands
