#include "mcp_server/http_connection.hpp"

#include <spdlog/fmt/fmt.h>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <deque>
#include <optional>

#include "common/json.hpp"
#include "common/log.hpp"
#include "mcp_server/json_rpc.hpp"
#include "mcp_server/route_handlers.hpp"
#include "mcp_server/sse_events.hpp"

namespace marplune::mcp_server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

// Requests of this system have short heads; a longer one is not a client of ours.
constexpr std::uint32_t kMaxHeaderBytes = 16 * 1024;
// How long a refused request's body may keep arriving before the connection is dropped.
constexpr auto kLingerTime = std::chrono::seconds(2);

std::optional<std::string_view> header(const http::fields& fields, http::field name) {
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  return std::string_view(found->value().data(), found->value().size());
}

HttpReply run_json_route(McpServerState& state, const RoutedRequest& routed, const Json& body) {
  switch (routed.route) {
    case Route::Mcp: return mcp_post_handler(state.tools, body);
    case Route::Message: return message_handler(state.tools, state.sessions, routed.query, body);
    case Route::Notify: return notify_hook_handler(*state.dependencies.events, body);
    case Route::Rename: return rename_hook_handler(*state.dependencies.events, body);
    case Route::Sse: break;
  }
  return empty_reply(500);
}

HttpReply answer_json_route(McpServerState& state, const RoutedRequest& routed, const Json& body) {
  try {
    return run_json_route(state, routed, body);
  } catch (const std::exception& failure) {
    log::error(log::kMcpServer, std::string("Request handler failed: ") + failure.what());
    return empty_reply(500);
  }
}

// Only JSON-RPC calls of tools that start or kill processes or wait on the desktop leave the I/O
// threads, so the hop to the tool pool is paid where it buys something. The hooks raise desktop
// events and go to the pool as well.
bool route_may_block(const RoutedRequest& routed, const Json& body) {
  const bool json_rpc = routed.route == Route::Mcp || routed.route == Route::Message;
  return !json_rpc || mcp_request_may_block(body);
}

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(net::ip::tcp::socket socket, std::shared_ptr<McpServerState> state)
      : stream_(std::move(socket)),
        strand_(stream_.get_executor()),
        keep_alive_timer_(strand_),
        state_(std::move(state)) {
    state_->open_connections.fetch_add(1);
  }

  ~HttpConnection() {
    end_session();
    state_->open_connections.fetch_sub(1);
  }

  void start() { read_head(); }

 private:
  // The outbox that the session table holds: a message posted from a tool thread reaches the
  // stream on the connection's strand, in the order posted, or nowhere once the stream is gone.
  class Outbox final : public SseOutbox {
   public:
    Outbox(net::any_io_executor strand, std::weak_ptr<HttpConnection> connection)
        : strand_(std::move(strand)), connection_(std::move(connection)) {}
    void send(std::string compact_json) override {
      net::post(strand_, [connection = connection_, text = std::move(compact_json)]() mutable {
        if (const auto self = connection.lock()) self->queue_event(sse_message_event(text), false);
      });
    }

   private:
    net::any_io_executor strand_;
    std::weak_ptr<HttpConnection> connection_;
  };

  void read_head() {
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    // The body limit is checked by the routing, after the checks that come before it (403 to 415).
    parser_->body_limit(boost::none);
    stream_.expires_after(first_request_ ? state_->options.request_timeout : state_->options.idle_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](error_code error, std::size_t) { self->on_head(error); });
  }

  void on_head(error_code error) {
    if (error) {
      if (error == http::error::end_of_stream || error == beast::error::timeout || error == net::error::eof ||
          error == net::error::operation_aborted || error == net::error::connection_reset) {
        return close();
      }
      // A head that is not HTTP: say so once, then hang up.
      return write_reply(empty_reply(400), false);
    }
    const auto& request = parser_->get();
    version_ = request.version();
    if (request.count(http::field::transfer_encoding) != 0 && !parser_->chunked()) {
      unread_body_ = true;
      return write_reply(unframed_body(), false);
    }
    RequestHead head{
        std::string_view(request.method_string().data(), request.method_string().size()),
        std::string_view(request.target().data(), request.target().size()),
        header(request, http::field::host),
        header(request, http::field::origin),
        header(request, http::field::content_type),
        parser_->content_length() ? std::optional<std::uint64_t>(*parser_->content_length()) : std::nullopt,
        request.count(http::field::host) > 1,
        request.count(http::field::origin) > 1};
    auto routed = route_request(head, state_->options.trusted_origins);
    if (auto* refusal = std::get_if<HttpReply>(&routed)) {
      // A body left unread would be taken for the next request, so such a connection ends here.
      unread_body_ = !parser_->is_done();
      return write_reply(std::move(*refusal), request.keep_alive() && !unread_body_);
    }
    auto route = std::get<RoutedRequest>(std::move(routed));
    if (route.route == Route::Sse) return open_stream();
    if (parser_->is_done()) return on_body({}, std::move(route));
    parser_->body_limit(kMaxBodyBytes);
    stream_.expires_after(state_->options.request_timeout);
    const auto expect = header(request, http::field::expect);
    if (expect && beast::iequals(*expect, "100-continue")) {
      // curl waits for this before it sends a larger body.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return net::async_write(
          stream_, net::buffer(kContinue),
          [self = shared_from_this(), route = std::move(route)](error_code error, std::size_t) mutable {
            if (error) return self->close();
            self->read_body(std::move(route));
          });
    }
    read_body(std::move(route));
  }

  void read_body(RoutedRequest route) {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this(), route = std::move(route)](error_code error, std::size_t) mutable {
                       self->on_body(error, std::move(route));
                     });
  }

  void on_body(error_code error, RoutedRequest route) {
    if (error == http::error::body_limit) {
      unread_body_ = true;
      return write_reply(payload_too_large(), false);
    }
    if (error == http::error::bad_chunk || error == http::error::bad_chunk_extension) {
      unread_body_ = true;
      return write_reply(unreadable_body(), false);
    }
    if (error) return close();
    auto body = parse_json_body(parser_->get().body());
    if (!body) return write_reply(std::move(body.error()), false);
    const bool keep_alive = parser_->get().keep_alive();
    if (!route_may_block(route, *body)) return write_reply(answer_json_route(*state_, route, *body), keep_alive);
    // The tool may wait on a spawn or a kill for as long as that takes.
    stream_.expires_never();
    net::post(state_->tool_pool,
              [self = shared_from_this(), route = std::move(route), body = std::move(*body), keep_alive]() mutable {
                HttpReply reply = answer_json_route(*self->state_, route, body);
                net::post(self->strand_, [self, reply = std::move(reply), keep_alive]() mutable {
                  self->write_reply(std::move(reply), keep_alive);
                });
              });
  }

  void write_reply(HttpReply reply, bool keep_alive) {
    auto response =
        std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), version_);
    if (!reply.content_type.empty()) response->set(http::field::content_type, reply.content_type);
    if (!reply.allow.empty()) response->set(http::field::allow, reply.allow);
    response->body() = std::move(reply.body);
    response->keep_alive(keep_alive);
    response->prepare_payload();
    stream_.expires_after(state_->options.request_timeout);
    http::async_write(stream_, *response, [self = shared_from_this(), response](error_code error, std::size_t) {
      if (!error && self->unread_body_) return self->close_after_unread_body();
      if (error || !response->keep_alive()) return self->close();
      self->first_request_ = false;
      self->read_head();
    });
  }

  // Closing with the client's body still arriving would reset the connection and could destroy
  // the refusal before the client reads it; so stop sending, drain for a moment, then close.
  void close_after_unread_body() {
    error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](error_code error, std::size_t) {
      if (error) return self->close();
      self->drain();
    });
  }

  void close() {
    error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  // --- the event stream of one SSE session ---

  void open_stream() {
    session_id_ = state_->sessions.open(std::make_shared<Outbox>(strand_, weak_from_this()));
    if (!session_id_) {
      log::warn(log::kMcpServer,
                fmt::format("SSE session limit reached ({}), rejecting new connection", kMaxSseSessions));
      return write_reply(empty_reply(503), false);
    }
    backlog_id_ = state_->backlog.join([strand = strand_, connection = weak_from_this()] {
      net::post(strand, [connection] {
        if (const auto self = connection.lock()) self->drop_stream_behind();
      });
    });
    stream_.expires_never();
    chunked_ = version_ >= 11;
    std::string head =
        fmt::format("HTTP/{}.{} 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n",
                    version_ / 10, version_ % 10);
    head += chunked_ ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
    queue_raw(std::move(head));
    queue_event(sse_endpoint_event(*session_id_), true);
    watch_for_disconnect();
  }

  // The client never sends on a stream; a read that ends means it has gone, so its session is
  // freed at once rather than at the next keep-alive.
  void watch_for_disconnect() {
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](error_code error, std::size_t) {
      if (error) return self->end_stream();
      self->watch_for_disconnect();
    });
  }

  void queue_event(std::string event, bool bypass_limits) {
    if (stream_ended_) return;
    if (!bypass_limits && (pending_.size() >= state_->options.max_queued_messages ||
                           pending_bytes_ + event.size() > state_->options.max_queued_bytes)) {
      return drop_stream_behind();
    }
    if (chunked_) event = fmt::format("{:x}\r\n{}\r\n", event.size(), event);
    queue_raw(std::move(event));
  }

  // Over its own limit, or the furthest behind when all streams together are over theirs.
  void drop_stream_behind() {
    if (stream_ended_) return;
    log::warn(log::kMcpServer, fmt::format("SSE session {} is not reading its stream ({} messages waiting), "
                                           "disconnecting",
                                           *session_id_, pending_.size()));
    end_stream();
  }

  void queue_raw(std::string bytes) {
    pending_bytes_ += bytes.size();
    state_->backlog.queued(backlog_id_, bytes.size());
    pending_.push_back(std::move(bytes));
    if (!writing_) write_next();
  }

  void write_next() {
    if (pending_.empty() || stream_ended_) return;
    writing_ = true;
    net::async_write(stream_, net::buffer(pending_.front()),
                     [self = shared_from_this()](error_code error, std::size_t) {
                       self->writing_ = false;
                       if (error) return self->end_stream();
                       self->pending_bytes_ -= self->pending_.front().size();
                       self->state_->backlog.sent(self->backlog_id_, self->pending_.front().size());
                       self->pending_.pop_front();
                       self->arm_keep_alive();
                       self->write_next();
                     });
  }

  // Restarted after every event sent, so a keep-alive goes out only after a quiet interval.
  void arm_keep_alive() {
    keep_alive_timer_.expires_after(state_->options.keep_alive_interval);
    keep_alive_timer_.async_wait([self = shared_from_this()](error_code error) {
      if (error || self->stream_ended_) return;
      if (self->pending_.empty()) self->queue_event(std::string(kSseKeepAlive), true);
    });
  }

  void end_stream() {
    if (stream_ended_) return;
    stream_ended_ = true;
    keep_alive_timer_.cancel();
    end_session();
    close();
  }

  // Runs once per stream, however it ends (the destructor is the last chance).
  void end_session() {
    if (!session_id_ || session_cleaned_) return;
    session_cleaned_ = true;
    state_->backlog.leave(backlog_id_);
    state_->sessions.remove(*session_id_);
    log::info(log::kMcpServer, "SSE session " + *session_id_ + " disconnected and cleaned up");
  }

  beast::tcp_stream stream_;
  net::any_io_executor strand_;
  net::steady_timer keep_alive_timer_;
  std::shared_ptr<McpServerState> state_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  unsigned version_ = 11;
  bool first_request_ = true;
  bool unread_body_ = false;

  std::optional<std::string> session_id_;
  bool session_cleaned_ = false;
  bool stream_ended_ = false;
  bool chunked_ = true;
  bool writing_ = false;
  std::deque<std::string> pending_;
  std::size_t pending_bytes_ = 0;
  StreamBacklog::StreamId backlog_id_ = 0;
  std::array<char, 512> discard_{};
};

}  // namespace

void serve_connection(net::ip::tcp::socket socket, std::shared_ptr<McpServerState> state) {
  std::make_shared<HttpConnection>(std::move(socket), std::move(state))->start();
}

}  // namespace marplune::mcp_server
