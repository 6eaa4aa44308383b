/*
 * Runs a small HTTP server on a thread of its own. The constructor opens the listening socket and
 * a pipe, then starts serve(), which waits on both at once. Each accepted connection goes to
 * answer(), which reads and parses one request, stores it under the mutex shared with requests(),
 * and replies. The destructor writes to the pipe to end the loop, joins the thread and only then
 * closes the descriptors.
 */
#include "support/loopback_http_recorder.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace marplune::testing {
namespace {

// A client that stalls longer than this is dropped, so a broken test cannot hang the listener.
constexpr int kReadTimeoutMs = 5000;

std::string lower(std::string text) {
  // Taking each character as unsigned char matters: std::tolower is undefined for the negative
  // values a plain char can hold.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // For " a b " the first kept index is 1 and the last 3, so 3 characters are taken: "a b". Blanks
  // inside the text stay.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// False on a timeout, an error or the peer's close alike. The timeout bounds each wait for more
// bytes, not the whole request.
bool read_more(int fd, std::string& buffer) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, kReadTimeoutMs) <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

LoopbackHttpRecorder::LoopbackHttpRecorder() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at zero, so the kernel picks a free one, which getsockname() then writes back
  // into this address.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int stop[2];
  // The pipe is made last, so when any step fails the listener is the only descriptor that can
  // need closing.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(stop, O_CLOEXEC) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  stop_read_ = stop[0];
  stop_write_ = stop[1];
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses the descriptors set above.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpRecorder::~LoopbackHttpRecorder() {
  (void)::write(stop_write_, "x", 1);
  // The thread must be gone before the descriptors it polls are closed. A connection being
  // answered is finished first, so this can wait for a slow client.
  thread_.join();
  ::close(listener_);
  ::close(stop_read_);
  ::close(stop_write_);
}

std::vector<RecordedRequest> LoopbackHttpRecorder::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpRecorder::serve() {
  while (true) {
    pollfd watched[2] = {{.fd = listener_, .events = POLLIN, .revents = 0},
                         {.fd = stop_read_, .events = POLLIN, .revents = 0}};
    if (::poll(watched, 2, -1) < 0) continue;
    // Looked at before the listener, so a stop wins over a connection that is still waiting to be
    // accepted.
    if (watched[1].revents != 0) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void LoopbackHttpRecorder::answer(int connection) {
  std::string buffer;
  std::size_t header_end;
  // Searches the whole buffer again after each read, so a blank line split between two reads is
  // still found.
  while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more(connection, buffer)) return;
  }
  RecordedRequest request;
  std::size_t line_start = 0;
  bool first_line = true;
  // The last header line ends at header_end itself, which puts line_start 2 past it and ends the
  // loop. With "GET / HTTP/1.1" and "A: b", header_end is 20 and line_start goes 0, 16, 22.
  while (line_start < header_end) {
    const std::size_t line_end = buffer.find("\r\n", line_start);
    const std::string line = buffer.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first_line) {
      const auto space = line.find(' ');
      request.method = line.substr(0, space);
      // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters from index 4
      // give "/a".
      request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
      first_line = false;
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
      // A header name that comes twice keeps only its last value.
      request.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
  }
  const auto length_header = request.headers.find("content-length");
  const std::size_t length = length_header == request.headers.end() ? 0 : std::stoul(length_header->second);
  const std::size_t body_start = header_end + 4;
  // Such a client may hold its body back until it gets the interim answer, so this has to come
  // before the wait for the body.
  if (auto expect = request.headers.find("expect");
      expect != request.headers.end() && lower(expect->second) == "100-continue") {
    constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    (void)::send(connection, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
  }
  // Part or all of the body may have arrived with the headers and be in the buffer already.
  while (buffer.size() < body_start + length) {
    if (!read_more(connection, buffer)) return;
  }
  request.body = buffer.substr(body_start, length);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)::send(connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
}

}  // namespace marplune::testing
