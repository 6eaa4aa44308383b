// A plain blocking HTTP/1.1 client for the window benchmarks: JSON requests to WebKitWebDriver and
// to the queen's MCP server on loopback, one keep-alive connection per client. Errors come back as
// values, never as exceptions; nothing here is measured against anything.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <expected>
#include <string>

#include "common/json.hpp"

namespace marplune::bench {

class HttpJson {
 public:
  explicit HttpJson(std::uint16_t port) : port_(port) {}

  // Sends `body` (none for GET and DELETE) and gives the answer's JSON body, whatever its status.
  std::expected<Json, std::string> request(boost::beast::http::verb method, const std::string& target,
                                           const Json& body = Json()) {
    namespace http = boost::beast::http;
    boost::system::error_code error;
    if (!socket_.is_open()) {
      socket_.connect({boost::asio::ip::make_address_v4("127.0.0.1"), port_}, error);
      if (error) return std::unexpected("connect: " + error.message());
    }
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    request.set(http::field::accept, "application/json, text/event-stream");
    request.keep_alive(true);
    if (!body.is_null()) {
      request.set(http::field::content_type, "application/json");
      request.body() = body.dump();
    }
    request.prepare_payload();
    http::write(socket_, request, error);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    if (!error) http::read(socket_, buffer, parser, error);
    if (error) {
      socket_.close(error);
      return std::unexpected(std::string(boost::beast::http::to_string(method)) + " " + target + ": " +
                             error.message());
    }
    if (!parser.get().keep_alive()) socket_.close(error);
    const std::string& text = parser.get().body();
    if (text.empty()) return Json();
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(target + " answered no JSON: " + text.substr(0, 200));
    return parsed;
  }

 private:
  std::uint16_t port_;
  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_{context_};
};

// A loopback port nobody listens on now (the caller's server takes it a moment later).
inline std::uint16_t free_loopback_port() {
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor acceptor(context);
  boost::system::error_code error;
  acceptor.open(boost::asio::ip::tcp::v4(), error);
  acceptor.bind({boost::asio::ip::make_address_v4("127.0.0.1"), 0}, error);
  return error ? 0 : acceptor.local_endpoint(error).port();
}

}  // namespace marplune::bench
