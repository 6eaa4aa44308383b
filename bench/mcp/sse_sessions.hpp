// The SSE load: many sessions at once (GET /sse), each with a few poster connections that keep
// `tools/call list_bees` messages going to its /message endpoint while the replies stream back.
// Every call has an id no other session uses, so a reply that is lost, doubled or delivered to
// the wrong stream is counted. Runs on one generator thread: it checks delivery, not speed.
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "rpc_connection.hpp"

namespace marplune::bench {

struct SseFigures {
  std::size_t sessions_opened = 0;
  std::uint64_t calls_posted = 0;
  std::uint64_t posts_refused = 0;
  std::uint64_t replies = 0;
  std::uint64_t lost = 0;
  std::uint64_t duplicated = 0;
  std::uint64_t misrouted = 0;
  // Replies that came back as JSON-RPC errors.
  std::uint64_t failed = 0;
  double seconds = 0;
};

namespace detail {

// What every coroutine of a run shares: the streams to close at the deadline, and a count of the
// coroutines still going so that the deadline is dropped as soon as the last one ends.
struct SseRun {
  explicit SseRun(net::io_context& context) : deadline(context) {}
  void finish_one() {
    if (--running == 0) deadline.cancel();
  }
  net::steady_timer deadline;
  std::size_t running = 0;
  std::vector<std::shared_ptr<tcp::socket>> streams;
};

struct SseSession {
  std::uint64_t first_id = 0;
  std::uint64_t expected = 0;
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t duplicated = 0;
  std::uint64_t misrouted = 0;
  std::uint64_t failed = 0;
  std::uint64_t posted = 0;
  std::uint64_t refused = 0;
  bool opened = false;
};

// Hands each complete event ("event: <name>\ndata: <text>\n\n") of `pending` to `on_event` and
// keeps the unfinished rest; comments (keep-alives) carry no event name and are skipped.
template <typename OnEvent>
void take_events(std::string& pending, OnEvent&& on_event) {
  std::size_t start = 0;
  for (auto end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n", start)) {
    std::string_view block(pending.data() + start, end - start);
    std::string_view name, data;
    while (!block.empty()) {
      const auto line_end = block.find('\n');
      const auto line = block.substr(0, line_end);
      if (line.starts_with("event: ")) name = line.substr(7);
      if (line.starts_with("data: ")) data = line.substr(6);
      block = line_end == std::string_view::npos ? std::string_view() : block.substr(line_end + 1);
    }
    if (!name.empty()) on_event(name, data);
    start = end + 2;
  }
  pending.erase(0, start);
}

inline net::awaitable<void> post_calls(tcp::endpoint endpoint, std::string target, std::uint64_t first_id,
                                       std::uint64_t count, SseSession& session, SseRun& run) {
  RpcConnection connection(co_await net::this_coro::executor);
  if (!co_await connection.connect(endpoint)) {
    for (std::uint64_t id = first_id; id < first_id + count; ++id) {
      const auto answer = co_await connection.post(target, list_bees_call(id));
      ++session.posted;
      if (!answer || answer->status != 202) ++session.refused;
      if (!answer) break;
    }
  }
  connection.close();
  run.finish_one();
}

// Opens the stream, starts the posters once the endpoint event names the session, and reads
// replies until all have come or the stream ends.
inline net::awaitable<void> read_stream(tcp::endpoint endpoint, std::size_t posters, std::uint64_t calls_per_poster,
                                        SseSession& session, SseRun& run, tcp::socket& stream) {
  error_code error;
  co_await stream.async_connect(endpoint, net::redirect_error(net::use_awaitable, error));
  if (error) co_return;
  const auto request =
      fmt::format("GET /sse HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAccept: text/event-stream\r\n\r\n", endpoint.port());
  co_await net::async_write(stream, net::buffer(request), net::redirect_error(net::use_awaitable, error));
  if (error) co_return;
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  parser.body_limit(boost::none);
  std::string pending;
  // The parser keeps a reference to the callback, so it lives here beside it.
  auto take_chunk = [&pending](std::uint64_t, std::string_view body, error_code&) {
    pending.append(body);
    return body.size();
  };
  parser.on_chunk_body(take_chunk);
  co_await http::async_read_header(stream, buffer, parser, net::redirect_error(net::use_awaitable, error));
  if (error || parser.get().result_int() != 200) co_return;
  session.opened = true;
  std::uint64_t replies = 0;
  bool posting = false;
  while (replies < session.expected) {
    co_await http::async_read_some(stream, buffer, parser, net::redirect_error(net::use_awaitable, error));
    if (error) break;
    take_events(pending, [&](std::string_view name, std::string_view data) {
      if (name == "endpoint" && !posting) {
        posting = true;
        for (std::size_t poster = 0; poster < posters; ++poster) {
          ++run.running;
          net::co_spawn(stream.get_executor(),
                        post_calls(endpoint, std::string(data), session.first_id + poster * calls_per_poster,
                                   calls_per_poster, session, run),
                        net::detached);
        }
        return;
      }
      if (name != "message") return;
      ++replies;
      const auto reply = nlohmann::json::parse(data, nullptr, false);
      const auto id = reply.is_object() ? reply.value("id", std::uint64_t{0}) : 0;
      if (id < session.first_id || id >= session.first_id + session.expected) {
        ++session.misrouted;
      } else if (!session.seen.insert(id).second) {
        ++session.duplicated;
      } else if (!reply.contains("result")) {
        ++session.failed;
      }
    });
  }
}

inline net::awaitable<void> run_session(tcp::endpoint endpoint, std::size_t posters, std::uint64_t calls_per_poster,
                                        SseSession& session, SseRun& run) {
  auto stream = std::make_shared<tcp::socket>(co_await net::this_coro::executor);
  run.streams.push_back(stream);
  co_await read_stream(endpoint, posters, calls_per_poster, session, run, *stream);
  error_code ignored;
  stream->shutdown(tcp::socket::shutdown_both, ignored);
  stream->close(ignored);
  run.finish_one();
}

}  // namespace detail

inline SseFigures measure_sse_sessions(std::uint16_t port, std::size_t session_count, std::size_t posters,
                                       std::uint64_t calls_per_poster, std::chrono::seconds limit) {
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
  net::io_context context(1);
  detail::SseRun run(context);
  std::vector<detail::SseSession> sessions(session_count);
  for (std::size_t index = 0; index < session_count; ++index) {
    sessions[index].first_id = (index + 1) * 1'000'000;
    sessions[index].expected = posters * calls_per_poster;
    ++run.running;
    net::co_spawn(context, detail::run_session(endpoint, posters, calls_per_poster, sessions[index], run),
                  net::detached);
  }
  // A stream that stops delivering must not hold the run forever: its missing replies count as lost.
  run.deadline.expires_after(limit);
  run.deadline.async_wait([&run](error_code error) {
    if (error) return;
    for (auto& stream : run.streams) {
      error_code ignored;
      stream->close(ignored);
    }
  });
  const auto started = SteadyClock::now();
  context.run();

  SseFigures figures;
  figures.seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
  for (const auto& session : sessions) {
    if (session.opened) ++figures.sessions_opened;
    figures.calls_posted += session.posted;
    figures.posts_refused += session.refused;
    figures.replies += session.seen.size() + session.duplicated + session.misrouted;
    figures.lost += session.expected - session.seen.size();
    figures.duplicated += session.duplicated;
    figures.misrouted += session.misrouted;
    figures.failed += session.failed;
  }
  return figures;
}

struct StalledReaderFigures {
  bool opened = false;
  // Calls answered 202 before the first 404.
  std::uint64_t accepted = 0;
  bool dropped = false;
};

// A session whose client never reads its stream: replies pile up in the server, which must drop
// the session once its outgoing queue is full rather than keep every reply. Calls go to it until
// the first 404 (the session is gone) or `limit`. The stream's receive buffer is kept small so
// that the kernel's share of the backlog stays small too.
inline StalledReaderFigures measure_stalled_reader(std::uint16_t port, std::uint64_t limit) {
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
  net::io_context context(1);
  StalledReaderFigures figures;
  net::co_spawn(
      context,
      [&]() -> net::awaitable<void> {
        tcp::socket stream(co_await net::this_coro::executor);
        error_code error;
        stream.open(tcp::v4(), error);
        stream.set_option(net::socket_base::receive_buffer_size(4096), error);
        co_await stream.async_connect(endpoint, net::redirect_error(net::use_awaitable, error));
        if (error) co_return;
        const auto request = fmt::format("GET /sse HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", endpoint.port());
        co_await net::async_write(stream, net::buffer(request), net::redirect_error(net::use_awaitable, error));
        // Enough of the stream to learn the session's endpoint; nothing is read after it.
        std::string head;
        const auto endpoint_line_read = [&head] {
          const auto at = head.find("sessionId=");
          return at != std::string::npos && head.find('\n', at) != std::string::npos;
        };
        while (!endpoint_line_read()) {
          char chunk[512];
          const auto count =
              co_await stream.async_read_some(net::buffer(chunk), net::redirect_error(net::use_awaitable, error));
          if (error) co_return;
          head.append(chunk, count);
        }
        const auto id_at = head.find("sessionId=") + 10;
        const auto target = "/message?sessionId=" + head.substr(id_at, head.find('\n', id_at) - id_at);
        figures.opened = true;
        RpcConnection poster(co_await net::this_coro::executor);
        if (co_await poster.connect(endpoint)) co_return;
        for (std::uint64_t id = 1; id <= limit; ++id) {
          const auto answer = co_await poster.post(target, list_bees_call(id));
          if (!answer) break;
          if (answer->status == 404) {
            figures.dropped = true;
            break;
          }
          if (answer->status == 202) ++figures.accepted;
        }
        poster.close();
        stream.close(error);
      },
      net::detached);
  context.run();
  return figures;
}

}  // namespace marplune::bench
