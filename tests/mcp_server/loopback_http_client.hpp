// A small HTTP client for tests against the real server on 127.0.0.1: raw requests on a plain
// socket (so a test can send exactly the bytes it means, malformed ones included), answers and
// SSE streams decoded by Beast's parser, every wait bounded.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace marplune::testing {

namespace http = boost::beast::http;
using namespace std::chrono_literals;

class LoopbackSocket {
 public:
  explicit LoopbackSocket(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("connect failed");
    }
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  ~LoopbackSocket() { close(); }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) throw std::runtime_error("send failed");
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Bytes that arrived within the timeout; "" when the peer closed; nothing on timeout.
  std::optional<std::string> read_some(std::chrono::milliseconds timeout) {
    pollfd poller{.fd = fd_, .events = POLLIN, .revents = 0};
    if (::poll(&poller, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    char chunk[65536];
    const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return std::string();
    return std::string(chunk, static_cast<std::size_t>(got));
  }

  // True when the peer closes (or resets) within the timeout; data that arrives is discarded.
  bool closed_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const auto data = read_some(std::max(left, 1ms));
      if (data && data->empty()) return true;
    }
    return false;
  }

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Feeds bytes from a socket into a response parser; the body grows as chunks are decoded.
class ResponseReader {
 public:
  ResponseReader() {
    parser_.eager(true);
    parser_.body_limit(boost::none);
  }

  // Reads until the head is complete; false on timeout or close.
  bool read_head(LoopbackSocket& socket, std::chrono::milliseconds timeout) {
    return pump(socket, timeout, [&] { return parser_.is_header_done(); });
  }
  bool read_all(LoopbackSocket& socket, std::chrono::milliseconds timeout) {
    return pump(socket, timeout, [&] { return parser_.is_done(); });
  }
  // Reads until `ready` holds; false on timeout or when the peer closed first.
  template <typename Ready>
  bool pump(LoopbackSocket& socket, std::chrono::milliseconds timeout, Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      const auto data = socket.read_some(left);
      if (!data) return false;
      if (data->empty()) {
        // A close before any byte of the answer is no answer at all; the parser may only be told
        // of the end once it has seen some of the message.
        if (!parser_.got_some()) return false;
        boost::beast::error_code error;
        parser_.put_eof(error);
        return ready();
      }
      pending_ += *data;
      feed();
      if (failed_) return false;
    }
    return true;
  }

  http::response<http::string_body>& response() { return parser_.get(); }

 private:
  void feed() {
    while (!pending_.empty()) {
      boost::beast::error_code error;
      const auto used = parser_.put(boost::asio::buffer(pending_), error);
      pending_.erase(0, used);
      if (error == http::error::need_more) return;
      if (error) {
        failed_ = true;
        return;
      }
      if (used == 0 || parser_.is_done()) return;
    }
  }

  http::response_parser<http::string_body> parser_;
  std::string pending_;
  bool failed_ = false;
};

struct HttpAnswer {
  unsigned status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

inline HttpAnswer read_answer(LoopbackSocket& socket, std::chrono::milliseconds timeout = 10s) {
  ResponseReader reader;
  if (!reader.read_all(socket, timeout)) throw std::runtime_error("no complete answer");
  HttpAnswer answer;
  answer.status = reader.response().result_int();
  for (const auto& field : reader.response()) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    answer.headers[name] = std::string(field.value());
  }
  answer.body = reader.response().body();
  return answer;
}

// One request on a fresh connection; `raw` is sent byte for byte.
inline HttpAnswer send_request(std::uint16_t port, std::string_view raw, std::chrono::milliseconds timeout = 10s) {
  LoopbackSocket socket(port);
  socket.send_all(raw);
  return read_answer(socket, timeout);
}

inline std::string post_text(std::string_view target, std::string_view body,
                             std::string_view content_type = "application/json", std::string_view extra = "") {
  std::string raw = "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!content_type.empty()) raw += "Content-Type: " + std::string(content_type) + "\r\n";
  raw += std::string(extra);
  raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  raw += body;
  return raw;
}

inline HttpAnswer post(std::uint16_t port, std::string_view target, std::string_view body) {
  return send_request(port, post_text(target, body));
}

struct SseEvent {
  // "endpoint", "message", or ":" for a keep-alive comment.
  std::string event;
  std::string data;
};

// GET /sse and the events that follow on it.
class SseStream {
 public:
  explicit SseStream(std::uint16_t port, std::string_view extra_headers = "") : socket_(port) {
    socket_.send_all("GET /sse HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n" +
                     std::string(extra_headers) + "\r\n");
    if (!reader_.read_head(socket_, 10s)) throw std::runtime_error("no stream head");
  }

  unsigned status() { return reader_.response().result_int(); }
  std::string header(http::field name) { return std::string(reader_.response()[name]); }

  std::optional<SseEvent> next_event(std::chrono::milliseconds timeout = 10s) {
    const auto& body = reader_.response().body();
    const bool complete =
        reader_.pump(socket_, timeout, [&] { return body.find("\n\n", consumed_) != std::string::npos; });
    if (!complete) return std::nullopt;
    const auto end = body.find("\n\n", consumed_);
    const std::string block = body.substr(consumed_, end - consumed_);
    consumed_ = end + 2;
    if (block == ":") return SseEvent{":", ""};
    SseEvent event;
    std::size_t start = 0;
    while (start <= block.size()) {
      const auto line_end = std::min(block.find('\n', start), block.size());
      const auto line = block.substr(start, line_end - start);
      if (line.starts_with("event: ")) event.event = line.substr(7);
      if (line.starts_with("data: ")) event.data = line.substr(6);
      start = line_end + 1;
    }
    return event;
  }

  // The raw decoded body so far (for checks of exact bytes).
  const std::string& body() { return reader_.response().body(); }
  LoopbackSocket& socket() { return socket_; }

 private:
  LoopbackSocket socket_;
  ResponseReader reader_;
  std::size_t consumed_ = 0;
};

}  // namespace marplune::testing
