// One keep-alive HTTP/1.1 connection of the load generator that POSTs JSON-RPC messages and
// reads whole answers, as an MCP Streamable HTTP client does with JSON responses. The request head
// is formatted by hand so that the generator spends as little as possible per call; answers go
// through Beast's parser. Errors come back as values, never as exceptions.
#pragma once

#include <fmt/format.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marplune::bench {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using SteadyClock = std::chrono::steady_clock;

inline std::string list_bees_call(std::uint64_t id) {
  return fmt::format(
      R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"list_bees","arguments":{{}}}}}})", id);
}

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
  // The Mcp-Session-Id header, when the server sent one.
  std::string session_id;
};

class RpcConnection {
 public:
  explicit RpcConnection(net::any_io_executor executor) : socket_(std::move(executor)) {}

  net::awaitable<error_code> connect(tcp::endpoint endpoint) {
    error_code error;
    co_await socket_.async_connect(endpoint, net::redirect_error(net::use_awaitable, error));
    if (!error) socket_.set_option(tcp::no_delay(true), error);
    host_ = fmt::format("127.0.0.1:{}", endpoint.port());
    co_return error;
  }

  // Nothing when the connection failed; the caller then stops using it.
  net::awaitable<std::optional<HttpAnswer>> post(std::string_view target, std::string_view body,
                                                 std::string_view session_id = {}) {
    return send("POST", target, body, session_id);
  }

  // How a Streamable HTTP client ends its session.
  net::awaitable<std::optional<HttpAnswer>> end_session(std::string_view target, std::string_view session_id) {
    return send("DELETE", target, {}, session_id);
  }

  void close() {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  net::awaitable<std::optional<HttpAnswer>> send(std::string_view method, std::string_view target,
                                                 std::string_view body, std::string_view session_id) {
    request_.clear();
    fmt::format_to(std::back_inserter(request_),
                   "{} {} HTTP/1.1\r\nHost: {}\r\nContent-Type: application/json\r\n"
                   "Accept: application/json, text/event-stream\r\n",
                   method, target, host_);
    if (!session_id.empty()) fmt::format_to(std::back_inserter(request_), "Mcp-Session-Id: {}\r\n", session_id);
    fmt::format_to(std::back_inserter(request_), "Content-Length: {}\r\n\r\n{}", body.size(), body);
    error_code error;
    co_await net::async_write(socket_, net::buffer(request_), net::redirect_error(net::use_awaitable, error));
    if (error) co_return std::nullopt;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    co_await http::async_read(socket_, buffer_, parser, net::redirect_error(net::use_awaitable, error));
    if (error) co_return std::nullopt;
    auto& response = parser.get();
    HttpAnswer answer{response.result_int(), std::move(response.body()), {}};
    if (const auto session = response.find("Mcp-Session-Id"); session != response.end()) {
      answer.session_id = std::string(session->value());
    }
    co_return answer;
  }

  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::string host_;
  std::string request_;
};

}  // namespace marplune::bench
