/*
 * Runs a real server on a loopback port and checks what clients receive, both as direct answers to
 * posts and as events on SSE streams. Tests start it through the fixture, which builds it from
 * fakes and keeps the port it was given; requests go to that port, and results are read from
 * answers, stream events, the fakes and captured log lines. A stream's first event carries the
 * path that later posts for its session need, so it has to be read before them. Where a test needs
 * a busy tool, a gate holds restart_bee in its pause until the test opens it.
 */
#include "mcp_server/mcp_server.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <condition_variable>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "common/log.hpp"
#include "mcp_server/http_routes.hpp"
#include "mcp_server/loopback_http_client.hpp"
#include "mcp_server/session_table.hpp"
#include "mcp_tools/fake_tool_services.hpp"
#include "support/recording_sink.hpp"

namespace marplune::mcp_server {
namespace {

using namespace std::chrono_literals;
using testing::post;
using testing::post_text;
using testing::send_request;
using testing::SseStream;

// Holds restart_bee in its pause until the test lets it go: a tool that takes as long as it likes.
class GateSleeper final : public Sleeper {
 public:
  // The requested duration is ignored: the call lasts until open(), or 20 s at most, so a test
  // that fails before opening the gate still ends.
  void sleep_for(std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    entered_ = true;
    // Both flags share one condition variable, so notify_all is needed: notify_one could wake a
    // waiter whose own flag has not changed.
    changed_.notify_all();
    changed_.wait_for(lock, 20s, [&] { return open_; });
  }
  // Lets a test act only once the tool is really inside its pause. Returns false if no tool gets
  // there within 10 s.
  bool wait_entered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return entered_; });
  }
  // There is no way to shut the gate again: once open_ is set, later sleeps find their condition
  // true and return without waiting.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// Attaches a ring buffer to the program's log for as long as the object lives. It holds the latest
// 512 lines, so a test that logs more loses its earliest ones. The sink is the locking variant
// because server threads log while the test reads.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512)) {
    // Level and text alone, with no time or thread, so that a test can compare whole lines: a
    // warning "x" is stored as "warning x".
    sink_->set_pattern("%l %v");
    log::add_sink(sink_);
  }
  // The log holds its own reference to the sink, so without this it would go on collecting lines
  // after the test.
  ~LogCapture() { log::remove_sink(sink_); }
  std::vector<std::string> lines() const {
    auto lines = sink_->last_formatted();
    // The formatter ends lines with a newline, which would defeat the exact comparison in has().
    for (auto& line : lines) {
      while (line.ends_with('\n')) line.pop_back();
    }
    return lines;
  }
  // Matches a whole line, level included; a part of a line does not count.
  bool has(const std::string& line) const {
    const auto all = lines();
    return std::ranges::find(all, line) != all.end();
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Waits for a condition that another thread makes true; bounded.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 10s) {
  // The steady clock keeps the bound right when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // The deadline is looked at after the condition, so even a zero timeout tests the condition
    // once, and a condition that came true during the last sleep still counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// googletest builds a new fixture for each test, so fakes, log capture and server start afresh.
// The order of the members matters, because they are destroyed from last to first.
class McpServerTest : public ::testing::Test {
 protected:
  // The fixture's fakes, the port state given, and a registration the test can wait for.
  McpServerDependencies server_parts(std::shared_ptr<McpPortState> state) {
    return {
        .bees = bees,
        .events = events,
        .notifier = notifier,
        .settings = settings,
        .clock = clock,
        .sleeper = sleeper,
        .port_state = std::move(state),
        .register_port =
            [this](std::uint16_t port) {
              // Tests read the vector from their own thread, so both sides take this mutex.
              const std::lock_guard lock(registered_mutex);
              registered.push_back(port);
              registered_changed.notify_all();
            },
    };
  }

  void start(McpServerOptions options = {}) {
    server = start_mcp_server(server_parts(port_state), options);
    // A failed ASSERT leaves start() but not the test that called it, which then goes on with port
    // still 0.
    ASSERT_NE(server, nullptr);
    port = server->port();
  }

  // Declared first, so that it is attached before the server starts and still there while the
  // server shuts down.
  LogCapture logs;
  std::shared_ptr<testing::FakeBees> bees = std::make_shared<testing::FakeBees>();
  std::shared_ptr<testing::RecordingSink> events = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<testing::FakeNotifier> notifier = std::make_shared<testing::FakeNotifier>();
  std::shared_ptr<testing::FixedSettings> settings = std::make_shared<testing::FixedSettings>();
  std::shared_ptr<testing::FixedClock> clock = std::make_shared<testing::FixedClock>();
  std::shared_ptr<GateSleeper> sleeper = std::make_shared<GateSleeper>();
  std::shared_ptr<McpPortState> port_state = std::make_shared<McpPortState>();
  // Filled on the server's tool pool, while the server already serves.
  std::mutex registered_mutex;
  std::condition_variable registered_changed;
  std::vector<std::uint16_t> registered;
  // Declared after the fakes and the registration members so that it is destroyed before them: the
  // register_port callback uses this fixture and may run on a server thread.
  std::unique_ptr<McpServer> server;
  std::uint16_t port = 0;
};

TEST_F(McpServerTest, PublishesTheSystemChosenPortLogsItAndRegistersItOnce) {
  start();
  EXPECT_NE(port, 0);
  EXPECT_EQ(port_state->port.load(), port);
  {
    // Registration happens on another thread and may come after start() has returned, hence the
    // wait. Comparing the whole vector also catches a second entry that is already there.
    std::unique_lock lock(registered_mutex);
    ASSERT_TRUE(registered_changed.wait_for(lock, std::chrono::seconds(60), [&] { return !registered.empty(); }));
    EXPECT_EQ(registered, std::vector<std::uint16_t>{port});
  }
  EXPECT_TRUE(logs.has("info Queen MCP server listening on 127.0.0.1:" + std::to_string(port)));
}

TEST_F(McpServerTest, ATakenPortIsLoggedOnceAndLeavesThePortUnpublished) {
  start();
  const auto taken = port;
  {
    // The first server's registration is awaited and then cleared. If it arrived later, it would
    // look like one made by the second server, which must make none.
    std::unique_lock lock(registered_mutex);
    registered_changed.wait_for(lock, std::chrono::seconds(60), [&] { return !registered.empty(); });
    registered.clear();
  }
  McpServerOptions options;
  options.port = taken;
  // A port state of its own: the shared one already holds the first server's port, so it could not
  // show that the failed start published nothing.
  const auto state = std::make_shared<McpPortState>();
  EXPECT_EQ(start_mcp_server(server_parts(state), options), nullptr);
  EXPECT_EQ(state->port.load(), 0);
  {
    const std::lock_guard lock(registered_mutex);
    EXPECT_TRUE(registered.empty());
  }
  // The end of the line is the operating system's own text for the bind error.
  EXPECT_TRUE(logs.has("error Failed to bind Queen MCP server on 127.0.0.1:" + std::to_string(taken) +
                       ": Address already in use"));
}

TEST_F(McpServerTest, AnswersEveryRouteWithItsStatusAndNoCrossOriginHeaders) {
  McpServerOptions options;
  options.trusted_origins = {"marplune://localhost"};
  start(options);
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // The raw field is the complete request as sent. The body defaults to empty, which is a demand
  // and not a gap: outside 400 and 415 the answer must then have no body. A body given here also
  // requires the JSON content type.
  struct Case {
    std::string label;
    std::string raw;
    unsigned status;
    std::string body = {};
  };
  const std::vector<Case> cases{
      {"root", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", 404},
      {"POST /sse", post_text("/sse", ping), 405},
      {"GET /message", "GET /message?sessionId=x HTTP/1.1\r\nHost: localhost\r\n\r\n", 405},
      {"OPTIONS /mcp", "OPTIONS /mcp HTTP/1.1\r\nHost: localhost\r\nOrigin: marplune://localhost\r\n\r\n", 405},
      {"forged host",
       "POST /mcp HTTP/1.1\r\nHost: attacker.example\r\nContent-Type: application/json\r\n"
       "Content-Length: " +
           std::to_string(ping.size()) + "\r\n\r\n" + ping,
       403},
      {"foreign origin", post_text("/mcp", ping, "application/json", "Origin: http://attacker.example\r\n"), 403},
      {"null origin", post_text("/mcp", ping, "application/json", "Origin: null\r\n"), 403},
      {"another local page", post_text("/mcp", ping, "application/json", "Origin: http://localhost:5173\r\n"), 403},
      {"another local page's stream", "GET /sse HTTP/1.1\r\nHost: localhost\r\nOrigin: http://127.0.0.1:8080\r\n\r\n",
       403},
      {"the program's page", post_text("/mcp", ping, "application/json", "Origin: marplune://localhost\r\n"), 200,
       R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"two hosts, the local one first", post_text("/mcp", ping, "application/json", "Host: evil.test\r\n"), 400},
      {"two origins",
       post_text("/mcp", ping, "application/json", "Origin: marplune://localhost\r\nOrigin: http://evil.test\r\n"),
       400},
      {"text/plain", post_text("/mcp", ping, "text/plain"), 415},
      {"no content type", post_text("/mcp", ping, ""), 415},
      {"not JSON", post_text("/mcp", "{nope"), 400},
      {"empty body", post_text("/mcp", ""), 400},
      {"ping", post_text("/mcp", ping), 200, R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"notification", post_text("/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), 202, "{}"},
      {"array", post_text("/mcp", "[" + ping + "]"), 202, "{}"},
      {"notify", post_text("/notify", "{}"), 200},
      {"rename refused", post_text("/rename", R"({"cwd":"/p","name":""})"), 400},
      {"message without session", post_text("/message", ping), 400},
      {"message for unknown session", post_text("/message?sessionId=nope", ping), 404},
      {"chunked ping",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
           ([&] {
             // Chunk sizes are written in hexadecimal without a prefix: the ping is 40 bytes long,
             // so the size line reads 28.
             std::ostringstream hex;
             hex << std::hex << ping.size();
             return hex.str();
           })() +
           "\r\n" + ping + "\r\n0\r\n\r\n",
       200, R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"broken chunk",
       "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
       "zz\r\n{}\r\n0\r\n\r\n",
       400},
  };
  for (const auto& c : cases) {
    const auto answer = send_request(port, c.raw);
    EXPECT_EQ(answer.status, c.status) << c.label;
    // Refusals of a body carry a short text of their own; every other answer is exact.
    if (c.status != 400 && c.status != 415) {
      EXPECT_EQ(answer.body, c.body) << c.label;
    }
    // Checked for accepted and refused origins alike: even the program's own page gets its 200
    // without this header.
    EXPECT_FALSE(answer.headers.contains("access-control-allow-origin")) << c.label;
    if (!c.body.empty()) {
      EXPECT_EQ(answer.headers.at("content-type"), "application/json") << c.label;
    }
  }
  // Of all these requests only the /notify post may leave an event. Its empty object was filled
  // with a default title and an empty body, and the refused rename added nothing.
  ASSERT_EQ(events->events().size(), 1u);
  EXPECT_EQ(to_compact(events->events()[0].json()), R"({"body":"","title":"Marplune"})");
}

// Covers both ways of learning that a body is too long: from the declared length, and by counting
// chunks as they arrive.
TEST_F(McpServerTest, ABodyOverTwoMebibytesIs413AndRunsNothing) {
  start();
  const std::string call =
      R"({"id":1,"method":"tools/call","params":{"name":"kill_bee","arguments":{"bee_id":"a"},"pad":")";
  // The padding alone is as long as the limit, so the text around it takes the body over. It sits
  // inside a JSON string, which leaves a well-formed kill_bee call: if the body were accepted,
  // there would be a tool to run.
  std::string big = call + std::string(kMaxBodyBytes, ' ') + "\"}}";
  {
    testing::LoopbackSocket declared(port);
    try {
      declared.send_all(post_text("/mcp", big));
    } catch (const std::exception&) {
      // The server may stop reading once it has refused the head.
    }
    // The answer must be readable even when sending broke off halfway.
    EXPECT_EQ(testing::read_answer(declared).status, 413u);
  }

  // Without a declared length the limit is found while the chunks arrive.
  testing::LoopbackSocket socket(port);
  socket.send_all(
      "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n");
  const std::string piece(1 << 20, ' ');
  try {
    // Hexadecimal 100000 is 1,048,576, the length of piece, so three chunks make 3 MiB against a
    // limit of 2 MiB. The closing zero chunk is not sent: the refusal must come without waiting
    // for the end of the body.
    for (int i = 0; i < 3; ++i) socket.send_all("100000\r\n" + piece + "\r\n");
  } catch (const std::exception&) {
    // The server may hang up before every chunk is sent.
  }
  EXPECT_EQ(testing::read_answer(socket).status, 413u);
  EXPECT_TRUE(bees->calls().empty());
}

TEST_F(McpServerTest, SseSessionSendsItsEndpointAndThenRepliesInOrder) {
  start();
  SseStream stream(port);
  EXPECT_EQ(stream.status(), 200u);
  EXPECT_EQ(stream.header(testing::http::field::content_type), "text/event-stream");
  EXPECT_EQ(stream.header(testing::http::field::cache_control), "no-cache");
  const auto endpoint = stream.next_event();
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint->event, "endpoint");
  std::smatch match;
  // The identifier is 36 characters of lower-case hexadecimal digits and hyphens. The path is
  // relative, so it can be used as a post target just as it stands.
  ASSERT_TRUE(std::regex_match(endpoint->data, match, std::regex("/message\\?sessionId=([0-9a-f-]{36})")));
  EXPECT_TRUE(stream.body().starts_with("event: endpoint\ndata: /message?sessionId="));
  EXPECT_EQ(server->session_count(), 1u);

  const std::string target = endpoint->data;
  for (int id : {1, 2}) {
    // A post to a session is acknowledged with 202 and an empty body; the reply itself travels on
    // the stream.
    const auto answer = post(port, target, R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})");
    EXPECT_EQ(answer.status, 202u);
    EXPECT_EQ(answer.body, "");
  }
  // A message without an id gets no reply. The wait at the end of the test would see one if it
  // came.
  EXPECT_EQ(post(port, target, R"({"method":"notifications/initialized"})").status, 202u);
  for (int id : {1, 2}) {
    const auto message = stream.next_event();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->event, "message");
    // Keys come back in alphabetical order, although the request had jsonrpc before id, so the
    // text can be compared exactly.
    EXPECT_EQ(message->data, R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{}})");
  }
  EXPECT_FALSE(stream.next_event(200ms));
}

TEST_F(McpServerTest, TwoSessionsNeverSeeEachOthersReplies) {
  start();
  SseStream first(port);
  SseStream second(port);
  const auto first_target = first.next_event()->data;
  const auto second_target = second.next_event()->data;
  ASSERT_NE(first_target, second_target);
  EXPECT_EQ(post(port, first_target, R"({"id":"one","method":"ping"})").status, 202u);
  EXPECT_EQ(post(port, second_target, R"({"id":"two","method":"ping"})").status, 202u);
  EXPECT_EQ(first.next_event()->data, R"({"id":"one","jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(second.next_event()->data, R"({"id":"two","jsonrpc":"2.0","result":{}})");
  // With both replies read, a quiet 100 ms shows that the second session's reply was not copied to
  // the first stream.
  EXPECT_FALSE(first.next_event(100ms));
}

TEST_F(McpServerTest, TheFiftyFirstStreamIsRefusedUntilOneCloses) {
  start();
  std::vector<std::unique_ptr<SseStream>> streams;
  // Fills the session table to its limit. The streams stay in the vector because destroying one
  // would free its place.
  for (std::size_t i = 0; i < kMaxSseSessions; ++i) {
    streams.push_back(std::make_unique<SseStream>(port));
    ASSERT_EQ(streams.back()->status(), 200u) << i;
  }
  {
    SseStream refused(port);
    EXPECT_EQ(refused.status(), 503u);
  }
  // The 50 is spelled out, so this line has to change together with kMaxSseSessions.
  EXPECT_TRUE(logs.has("warning SSE session limit reached (50), rejecting new connection"));

  const auto closing_target = streams.front()->next_event()->data;
  // Takes what follows the equals sign: "/message?sessionId=ab" gives "ab".
  const auto closing_id = closing_target.substr(closing_target.find('=') + 1);
  // The socket is closed with no farewell on the HTTP level, as when a client dies.
  streams.front()->socket().close();
  // The disconnect is noticed at once, not at the next keep-alive 15 s later.
  ASSERT_TRUE(eventually([&] { return server->session_count() == kMaxSseSessions - 1; }));
  // The session leaves the table just before the line is logged, on another thread.
  EXPECT_TRUE(eventually([&] { return logs.has("info SSE session " + closing_id + " disconnected and cleaned up"); }));
  // Once the session has left the table, its old path answers like an unknown one.
  EXPECT_EQ(post(port, closing_target, R"({"id":1,"method":"ping"})").status, 404u);
  SseStream again(port);
  EXPECT_EQ(again.status(), 200u);
}

TEST_F(McpServerTest, AQuietStreamGetsKeepAliveComments) {
  McpServerOptions options;
  options.keep_alive_interval = 100ms;
  options.idle_timeout = 50ms;  // streams are exempt from it
  start(options);
  SseStream stream(port);
  const auto endpoint = stream.next_event();
  ASSERT_TRUE(endpoint);
  const auto first = stream.next_event(5s);
  ASSERT_TRUE(first);
  // The stream helper reports an SSE comment as an event named ":".
  EXPECT_EQ(first->event, ":");
  // Lasts six times the idle timeout and about three keep-alive intervals, so a stream that was
  // subject to the idle timeout would be gone before the post.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(post(port, endpoint->data, R"({"id":5,"method":"ping"})").status, 202u);
  std::optional<testing::SseEvent> event;
  // Keep-alives from the pause are still waiting to be read ahead of the reply, so they are
  // skipped.
  do {
    event = stream.next_event(5s);
  } while (event && event->event == ":");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->data, R"({"id":5,"jsonrpc":"2.0","result":{}})");
  EXPECT_NE(stream.body().find("\n\n:\n\n"), std::string::npos);
}

// Tools that may block run off the I/O threads: there one slow kill or restart would hold up every
// other client.
TEST_F(McpServerTest, ASlowToolStallsNeitherOtherRequestsNorNewStreams) {
  McpServerOptions options;
  // With a single I/O thread, a restart running on it would leave nobody to answer the ping or
  // open the stream.
  options.io_threads = 1;
  start(options);
  bees->add("slow", "/w");
  auto restart = std::async(std::launch::async, [&] {
    return post(port, "/mcp",
                R"({"id":1,"method":"tools/call","params":{"name":"restart_bee","arguments":{"bee_id":"slow"}}})");
  });
  // If this fails, the test returns with the gate shut. The future's destructor then waits for the
  // request, which the gate's own 20 s bound lets finish.
  ASSERT_TRUE(sleeper->wait_entered());
  EXPECT_EQ(post(port, "/mcp", R"({"id":2,"method":"ping"})").status, 200u);
  SseStream stream(port);
  EXPECT_TRUE(stream.next_event(5s));
  // Shows that the restart was still held while the ping and the stream were served; otherwise
  // their answers would prove nothing.
  EXPECT_EQ(restart.wait_for(0s), std::future_status::timeout);
  // The gate has to open before get(), which would otherwise block until the pause runs out.
  sleeper->open();
  const auto answer = restart.get();
  EXPECT_EQ(answer.status, 200u);
  // The tool's result is JSON text inside a JSON string, so its quotes arrive escaped.
  EXPECT_NE(answer.body.find(R"(\"beeId\": \"slow\")"), std::string::npos) << answer.body;
}

// The requests that never block are answered on the I/O threads: with the only tool thread held
// by a restart, every one of them still comes back, on both transports.
TEST_F(McpServerTest, RequestsThatNeverBlockAreAnsweredWhileEveryToolThreadIsBusy) {
  McpServerOptions options;
  // One tool thread is enough to hold up the whole pool: the restart occupies it, and anything
  // else sent there would have to queue.
  options.tool_threads = 1;
  start(options);
  bees->add("slow", "/w");
  bees->add("quick", "/w", testing::BeeStatus::Running, "out");
  // Its answer waits for the whole loop below, which a loaded machine may take a while to run.
  auto restart = std::async(std::launch::async, [&] {
    return send_request(
        port,
        post_text("/mcp",
                  R"({"id":1,"method":"tools/call","params":{"name":"restart_bee","arguments":{"bee_id":"slow"}}})"),
        60s);
  });
  ASSERT_TRUE(sleeper->wait_entered());
  // Puts the pieces into one call: list_bees with {} becomes
  // {"id":7,"method":"tools/call","params":{"name":"list_bees","arguments":{}}}.
  const auto tool = [](const char* name, const char* arguments) {
    return std::string(R"({"id":7,"method":"tools/call","params":{"name":")") + name + R"(","arguments":)" + arguments +
           "}}";
  };
  const std::string requests[] = {
      R"({"id":7,"method":"initialize","params":{}})",
      R"({"id":7,"method":"ping"})",
      R"({"id":7,"method":"tools/list"})",
      tool("list_bees", "{}"),
      tool("get_bee_status", R"({"bee_id":"quick"})"),
      tool("read_output", R"({"bee_id":"quick"})"),
      tool("write_input", R"({"bee_id":"quick","data":"x"})"),
  };
  SseStream stream(port);
  const auto endpoint = stream.next_event();
  ASSERT_TRUE(endpoint);
  for (const auto& request : requests) {
    const auto answer = post(port, "/mcp", request);
    EXPECT_EQ(answer.status, 200u) << request;
    EXPECT_NE(answer.body.find(R"("result")"), std::string::npos) << request << " -> " << answer.body;
    EXPECT_EQ(post(port, endpoint->data, request).status, 202u) << request;
    // The requests share id 7, so each streamed reply is read before the next post; that is what
    // ties it to its request.
    const auto streamed = stream.next_event();
    ASSERT_TRUE(streamed) << request;
    EXPECT_NE(streamed->data.find(R"("result")"), std::string::npos) << request << " -> " << streamed->data;
  }
  EXPECT_EQ(restart.wait_for(0s), std::future_status::timeout);
  sleeper->open();
  EXPECT_EQ(restart.get().status, 200u);
}

TEST_F(McpServerTest, ParallelCallsOnOneSessionComeBackMatchedById) {
  start();
  SseStream stream(port);
  const auto target = stream.next_event()->data;
  std::vector<std::future<unsigned>> posts;
  for (int id = 0; id < 20; ++id) {
    // The id is captured by value because the loop changes it while earlier tasks may still be
    // starting. The port and target outlive the tasks, so references do for them.
    posts.push_back(std::async(std::launch::async, [&, id] {
      return post(port, target,
                  R"({"id":)" + std::to_string(id) +
                      R"(,"method":"tools/call","params":{"name":"list_bees","arguments":{}}})")
          .status;
    }));
  }
  for (auto& status : posts) EXPECT_EQ(status.get(), 202u);
  // Replies may come in any order. Twenty events with twenty different ids mean that none was lost
  // and none came twice.
  std::set<int> ids;
  for (int i = 0; i < 20; ++i) {
    const auto event = stream.next_event();
    ASSERT_TRUE(event) << i;
    const auto reply = Json::parse(event->data);
    // No bee was added, so the list is the text of an empty JSON array.
    EXPECT_EQ(reply["result"]["content"][0]["text"], "[]");
    ids.insert(reply["id"].get<int>());
  }
  EXPECT_EQ(ids.size(), 20u);
}

TEST_F(McpServerTest, FiftyStreamsWithCallsInFlightEachGetExactlyTheirOwnReplies) {
  start();
  std::vector<std::unique_ptr<SseStream>> streams;
  std::vector<std::string> targets;
  for (std::size_t i = 0; i < kMaxSseSessions; ++i) {
    streams.push_back(std::make_unique<SseStream>(port));
    const auto endpoint = streams.back()->next_event();
    ASSERT_TRUE(endpoint) << i;
    targets.push_back(endpoint->data);
  }
  constexpr int kCallsPerStream = 4;
  std::atomic<int> next{0};
  std::atomic<int> accepted{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 8; ++t) {
    posters.emplace_back([&] {
      // The shared counter hands each job to one thread. Job 7 goes to stream 7 / 4 = 1 as its
      // call 7 % 4 = 3, with the id "1-3". With 50 streams there are 200 jobs, and a thread stops
      // at the first number past them.
      for (int job = next++; job < static_cast<int>(kMaxSseSessions) * kCallsPerStream; job = next++) {
        const auto stream = job / kCallsPerStream;
        const std::string id = "\"" + std::to_string(stream) + "-" + std::to_string(job % kCallsPerStream) + "\"";
        if (post(port, targets[stream], R"({"method":"tools/call","params":{"name":"list_bees"},"id":)" + id + "}")
                .status == 202) {
          ++accepted;
        }
      }
    });
  }
  // Joining comes first so that the count is final and no post is under way when the streams are
  // read.
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(accepted.load(), static_cast<int>(kMaxSseSessions) * kCallsPerStream);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    std::set<std::string> ids;
    for (int k = 0; k < kCallsPerStream; ++k) {
      const auto event = streams[i]->next_event();
      ASSERT_TRUE(event) << i;
      ids.insert(Json::parse(event->data)["id"].get<std::string>());
    }
    // The id names its stream, so a reply delivered to the wrong one shows up as a difference
    // between the sets.
    std::set<std::string> expected;
    for (int k = 0; k < kCallsPerStream; ++k) expected.insert(std::to_string(i) + "-" + std::to_string(k));
    EXPECT_EQ(ids, expected) << i;
    // The wait is short because it is repeated for each of the 50 streams.
    EXPECT_FALSE(streams[i]->next_event(1ms)) << i;
  }
}

// A read_output call on the bee "loud", whose reply is a quarter mebibyte.
constexpr std::string_view kReadLoudOutput =
    R"({"id":1,"method":"tools/call","params":{"name":"read_output","arguments":{"bee_id":"loud"}}})";

// An SSE stream whose client reads its endpoint event and then nothing more, with a small
// receive buffer so that the server's queue fills soon.
struct StalledStream {
  // Must stay open during the test: closing it would end the session as a disconnect, not because
  // of its queue.
  std::unique_ptr<testing::LoopbackSocket> socket;
  std::string target;  // the endpoint's /message path
};

StalledStream open_stalled_stream(std::uint16_t port) {
  StalledStream stalled{std::make_unique<testing::LoopbackSocket>(port), {}};
  const int small = 4096;
  // Set before the request goes out, so that the small buffer is in place when the stream begins.
  setsockopt(stalled.socket->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  stalled.socket->send_all("GET /sse HTTP/1.1\r\nHost: localhost\r\n\r\n");
  std::string head;
  // The head and the first event may arrive in pieces. Reading goes on until a blank line follows
  // the session id; stopping earlier could cut the id short.
  while (head.find("sessionId=") == std::string::npos ||
         head.find("\n\n", head.find("sessionId=")) == std::string::npos) {
    const auto data = stalled.socket->read_some(5s);
    // An empty read means that the server closed the connection. Throwing ends the test here,
    // where going on would post to a broken path.
    if (!data || data->empty()) throw std::runtime_error("no endpoint event");
    head += *data;
  }
  const auto start_at = head.find("/message?sessionId=");
  // Cuts from the path to the end of its line, so "data: /message?sessionId=ab" gives
  // "/message?sessionId=ab".
  stalled.target = head.substr(start_at, head.find('\n', start_at) - start_at);
  return stalled;
}

// A client that never reads its stream must not make the server buffer replies without end.
TEST_F(McpServerTest, AStreamWhoseClientStopsReadingIsDroppedOnceItsQueueIsFull) {
  McpServerOptions options;
  options.max_queued_messages = 4;
  start(options);
  bees->add("loud", std::nullopt, testing::BeeStatus::Running, std::string(262144, 'x'));
  const auto stalled = open_stalled_stream(port);
  // The queue fills only after the kernel's buffers, so the number of posts needed is not fixed.
  // The loop ends when the session goes, or after 200 replies, about 50 MiB.
  for (int i = 0; i < 200 && server->session_count() == 1; ++i) {
    const auto status = post(port, stalled.target, kReadLoudOutput).status;
    // A 404 is fine here: the session may be dropped between the loop's check and the post.
    ASSERT_TRUE(status == 202 || status == 404) << status;
  }
  EXPECT_TRUE(eventually([&] { return server->session_count() == 0; }));
  EXPECT_TRUE(std::ranges::any_of(logs.lines(), [](const std::string& line) {
    return line.starts_with("warning SSE session ") && line.find("not reading") != std::string::npos;
  }));
}

// Many stalled clients, each under its own limit, could together pin gigabytes; past the budget
// for all streams the one furthest behind goes, even when another stream tipped the sum over.
TEST_F(McpServerTest, OverTheBudgetForAllStreamsTheStreamFurthestBehindIsDropped) {
  McpServerOptions options;
  // The kernel's socket buffers take up to about 4 MiB of what a stream sends, so the figures
  // leave that much room either way.
  options.max_queued_bytes_all_streams = 32u << 20;
  // The limit for a single stream stays at its default, which has to leave room for the 104
  // replies sent to the first stream below.
  start(options);
  bees->add("loud", std::nullopt, testing::BeeStatus::Running, std::string(262144, 'x'));
  auto behind = open_stalled_stream(port);
  auto tipping = open_stalled_stream(port);
  // About 26 MiB for the first stream: under the budget whatever the kernel holds of it.
  for (int i = 0; i < 104; ++i) ASSERT_EQ(post(port, behind.target, kReadLoudOutput).status, 202u);
  EXPECT_EQ(server->session_count(), 2u);
  // The first stream has 22 to 26 MiB queued, so the second tips the sum after queuing 6 to 10
  // MiB. With 4 MiB more in the kernel that is at most 56 posts, well within 200, and the second
  // stays clearly behind the first.
  for (int i = 0; i < 200 && server->session_count() == 2; ++i) {
    ASSERT_EQ(post(port, tipping.target, kReadLoudOutput).status, 202u);
  }
  ASSERT_TRUE(eventually([&] { return server->session_count() == 1; }));
  // The stream that tipped the sum over is still served.
  EXPECT_EQ(post(port, tipping.target, kReadLoudOutput).status, 202u);
  EXPECT_EQ(server->session_count(), 1u);
  // The line must carry the first stream's id: the session count alone would not tell which of the
  // two was dropped.
  EXPECT_TRUE(std::ranges::any_of(logs.lines(), [&](const std::string& line) {
    return line.starts_with("warning SSE session " + behind.target.substr(behind.target.find('=') + 1) +
                            " is not reading its stream");
  }));
}

// A body in a coding other than chunked has no end the server can find: taken as no body, what
// follows it (a smuggled GET /sse here) would be served as the next request.
TEST_F(McpServerTest, ATransferCodingThatDoesNotEndInChunkedIsRefusedAndEndsTheConnection) {
  start();
  // The unknown path shows that the coding is judged before the route: the answer there is 400 and
  // not 404.
  const struct {
    const char* target;
    const char* coding;
  } cases[] = {
      {"/mcp", "gzip"},
      {"/mcp", "chunked, gzip"},
      {"/nowhere", "identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.coding);
    testing::LoopbackSocket socket(port);
    // The second request is sent along with the first, so it already lies in the server's buffer
    // when the refusal is decided.
    socket.send_all(std::string("POST ") + c.target +
                    " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nTransfer-Encoding: " + c.coding +
                    "\r\n\r\nGET /sse HTTP/1.1\r\nHost: localhost\r\n\r\n");
    std::string received;
    bool closed = false;
    // Reads until the server closes, seen as an empty read. If nothing comes for 10 s the loop
    // ends with closed still false, and the test fails.
    while (const auto data = socket.read_some(10s)) {
      if (data->empty()) {
        closed = true;
        break;
      }
      received += *data;
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(received.starts_with("HTTP/1.1 400 ")) << received;
    EXPECT_EQ(received.find("text/event-stream"), std::string::npos) << received;
    EXPECT_EQ(server->session_count(), 0u);
  }
}

TEST_F(McpServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
  McpServerOptions options;
  options.max_connections = 2;
  start(options);
  testing::LoopbackSocket first(port);
  testing::LoopbackSocket second(port);
  // A connection can succeed on the client's side before the server has accepted it. A full
  // exchange on both makes sure that they are counted before the third arrives.
  for (auto* socket : {&first, &second}) {
    socket->send_all(post_text("/mcp", R"({"id":1,"method":"ping"})"));
    EXPECT_EQ(testing::read_answer(*socket).status, 200u);
  }
  testing::LoopbackSocket third(port);
  EXPECT_TRUE(third.closed_within(5s));
  first.close();
  // The server notices the closed socket a little later. Until then a new connection is still cut
  // off and post throws, which counts as not yet.
  EXPECT_TRUE(eventually([&] {
    try {
      return post(port, "/mcp", R"({"id":1,"method":"ping"})").status == 200;
    } catch (const std::exception&) {
      return false;
    }
  }));
}

TEST_F(McpServerTest, SlowHeadsAndIdleConnectionsTimeOut) {
  McpServerOptions options;
  options.request_timeout = 150ms;
  options.idle_timeout = 150ms;
  start(options);
  testing::LoopbackSocket partial(port);
  // The head stops in the middle of a header, so the request timeout applies. The second
  // connection finishes its request first and is then closed by the idle timeout.
  partial.send_all("POST /mcp HTTP/1.1\r\nHost: local");
  EXPECT_TRUE(partial.closed_within(5s));

  testing::LoopbackSocket idle(port);
  idle.send_all(post_text("/mcp", R"({"id":1,"method":"ping"})"));
  EXPECT_EQ(testing::read_answer(idle).status, 200u);
  EXPECT_TRUE(idle.closed_within(5s));
}

TEST_F(McpServerTest, StoppingTheServerWithOpenStreamsAndCallsInFlightEndsEveryThread) {
  start();
  bees->add("slow", std::nullopt);
  SseStream stream(port);
  const auto target = stream.next_event()->data;
  // The server may go away before or after it answers this post, so both outcomes are accepted.
  // The 0u matches the unsigned status, as the lambda's returns must agree in type.
  auto call = std::async(std::launch::async, [&] {
    try {
      return post(port, target,
                  R"({"id":1,"method":"tools/call","params":{"name":"restart_bee","arguments":{"bee_id":"slow"}}})")
          .status;
    } catch (const std::exception&) {
      return 0u;
    }
  });
  ASSERT_TRUE(sleeper->wait_entered());
  // The gate has to be opened from another thread, because this one may be blocked in
  // server.reset() while the tool is still in its pause.
  std::thread release([&] {
    std::this_thread::sleep_for(50ms);
    sleeper->open();
  });
  server.reset();
  // A std::thread destroyed while still joinable ends the program, so this join cannot be left
  // out.
  release.join();
  call.get();
  EXPECT_TRUE(stream.socket().closed_within(5s));
}

}  // namespace
}  // namespace marplune::mcp_server
