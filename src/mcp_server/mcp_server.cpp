#include "mcp_server/mcp_server.hpp"

#include <spdlog/fmt/fmt.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <thread>
#include <vector>

#include "common/log.hpp"
#include "common/named_thread.hpp"
#include "mcp_server/http_connection.hpp"
#include "mcp_server/mcp_server_state.hpp"
#include "mcp_server/peer_admission.hpp"
#include "platform/loopback_listener.hpp"
#include "platform/peer_user.hpp"

namespace marplune::mcp_server {
namespace {

namespace net = boost::asio;
using boost::system::error_code;
using net::ip::tcp;

constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

std::expected<tcp::acceptor, error_code> bind_loopback(net::io_context& io, std::uint16_t port) {
  auto listening = platform::listen_on_loopback(port);
  if (!listening) return std::unexpected(error_code(listening.error().value(), boost::system::system_category()));
  tcp::acceptor acceptor(io);
  error_code error;
  acceptor.assign(tcp::v4(), listening->get(), error);
  if (error) return std::unexpected(error);
  listening->release();  // the acceptor owns it now
  return acceptor;
}

// Runs a context's handlers until it is stopped. A handler that throws (only an allocation can)
// is logged and the thread goes on serving, so no exception ends a pool thread.
void run_handlers(net::io_context& context) {
  while (true) {
    try {
      context.run();
      return;
    } catch (const std::exception& failure) {
      log::error(log::kMcpServer, std::string("Queen MCP server error: ") + failure.what());
    }
  }
}

class RunningMcpServer final : public McpServer {
 public:
  RunningMcpServer(McpServerDependencies dependencies, McpServerOptions options, tcp::acceptor&& acceptor,
                   std::unique_ptr<net::io_context> io, std::uint16_t port)
      : io_(std::move(io)),
        acceptor_(std::move(acceptor)),
        port_(port),
        state_(std::make_shared<McpServerState>(std::move(dependencies), options, tool_io_.get_executor())) {}

  ~RunningMcpServer() override {
    io_work_.reset();
    tool_work_.reset();
    io_->stop();
    tool_io_.stop();
    for (auto& thread : threads_) thread.join();
    // No thread runs now, so the acceptor may be touched here. Connections still open end when
    // the contexts drop their handlers, and each open stream's clean-up removes its session.
    error_code ignored;
    accept_backoff_.cancel();
    acceptor_.close(ignored);
  }

  std::uint16_t port() const override { return port_; }
  std::size_t session_count() const override { return state_->sessions.size(); }

  // Work that may block on the disk, run on the tool pool so no caller waits for it.
  void run_on_tool_pool(std::function<void()> job) { net::post(tool_io_, std::move(job)); }

  // False when a pool got not a single thread: the server could then never answer.
  bool start_threads() {
    const auto& options = state_->options;
    return start_pool("mcp-io-", options.io_threads, *io_) && start_pool("mcp-tools-", options.tool_threads, tool_io_);
  }

  void accept_next() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](error_code error) {
      if (error == net::error::operation_aborted || !acceptor_.is_open()) return;
      if (error) {
        log::error(log::kMcpServer, "Queen MCP server error: " + error.message());
        return;
      }
      if (accept_ready()) return accept_next();
      // Out of descriptors or memory: the listener stays readable, so waiting on it again at
      // once would spin; give the open connections a moment to finish first.
      accept_backoff_.expires_after(kAcceptBackoff);
      accept_backoff_.async_wait([this](error_code wait_error) {
        if (!wait_error) accept_next();
      });
    });
  }

 private:
  bool start_pool(const std::string& name, std::size_t size, net::io_context& context) {
    std::size_t started = 0;
    for (std::size_t i = 0; i < std::max<std::size_t>(size, 1); ++i, ++started) {
      auto thread = start_named_thread(name + std::to_string(i), [&context] { run_handlers(context); });
      if (!thread) {
        log::error(log::kMcpServer, "Queen MCP server error: " + thread.error());
        break;
      }
      threads_.push_back(std::move(*thread));
    }
    return started > 0;
  }

  // Takes every pending connection; false when accepting failed for a reason that waiting for
  // readiness again would not cure.
  bool accept_ready() {
    while (true) {
      const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        log::warn(log::kMcpServer, "Queen MCP server could not accept a connection: " +
                                       describe_os_error(std::error_code(errno, std::system_category())));
        return false;
      }
      if (state_->open_connections.load() >= state_->options.max_connections) {
        ::close(fd);
        continue;
      }
      // Before a byte of the request is read, so nothing of another user's reaches any route.
      if (peer_admission_.admit(platform::local_peer_user(fd)) == PeerVerdict::Refuse) {
        ::close(fd);
        continue;
      }
      tcp::socket socket(net::make_strand(*io_));
      error_code error;
      socket.assign(tcp::v4(), fd, error);
      if (error) {
        ::close(fd);
        continue;
      }
      serve_connection(std::move(socket), state_);
    }
  }

  std::unique_ptr<net::io_context> io_;
  net::io_context tool_io_;
  net::executor_work_guard<net::io_context::executor_type> io_work_ = net::make_work_guard(*io_);
  net::executor_work_guard<net::io_context::executor_type> tool_work_ = net::make_work_guard(tool_io_);
  tcp::acceptor acceptor_;
  net::steady_timer accept_backoff_{acceptor_.get_executor()};
  std::uint16_t port_;
  std::shared_ptr<McpServerState> state_;
  PeerAdmission peer_admission_{platform::this_program_user()};
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<McpServer> start_mcp_server(McpServerDependencies dependencies, McpServerOptions options) {
  const std::string address = "127.0.0.1:" + std::to_string(options.port);
  auto io = std::make_unique<net::io_context>();
  auto acceptor = bind_loopback(*io, options.port);
  if (!acceptor) {
    log::error(log::kMcpServer,
               fmt::format("Failed to bind Queen MCP server on {}: {}", address, acceptor.error().message()));
    return nullptr;
  }
  error_code error;
  const auto local = acceptor->local_endpoint(error);
  const std::uint16_t port = error ? options.port : local.port();

  dependencies.port_state->port.store(port, std::memory_order_relaxed);
  log::info(log::kMcpServer, "Queen MCP server listening on 127.0.0.1:" + std::to_string(port));
  auto register_port = dependencies.register_port;

  auto server =
      std::make_unique<RunningMcpServer>(std::move(dependencies), options, std::move(*acceptor), std::move(io), port);
  server->accept_next();
  if (!server->start_threads()) return nullptr;
  // The agent tools' files may be large (Claude Code keeps its history in .claude.json) or held by
  // a slow disk: the server serves, and its starter goes on, while they are edited.
  if (register_port)
    server->run_on_tool_pool([register_port = std::move(register_port), port] { register_port(port); });
  return server;
}

}  // namespace marplune::mcp_server
