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
  // `listener_io` is the context of the acceptor, and the first of the I/O threads' contexts.
  RunningMcpServer(McpServerDependencies dependencies, McpServerOptions options, tcp::acceptor&& acceptor,
                   std::unique_ptr<net::io_context> listener_io, std::uint16_t port)
      : io_(io_contexts(std::move(listener_io), options.io_threads)),
        acceptor_(std::move(acceptor)),
        port_(port),
        state_(std::make_shared<McpServerState>(std::move(dependencies), options, tool_io_.get_executor())) {
    for (const auto& context : io_) io_work_.push_back(net::make_work_guard(*context));
  }

  ~RunningMcpServer() override {
    io_work_.clear();
    tool_work_.reset();
    for (const auto& context : io_) context->stop();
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

  // False when the listener's context or the tool pool got not a single thread: the server could
  // then never answer. Connections go only to the contexts whose thread started.
  bool start_threads() {
    for (; serving_io_ < io_.size(); ++serving_io_) {
      if (!start_thread("mcp-io-" + std::to_string(serving_io_), *io_[serving_io_])) break;
    }
    std::size_t tool_threads = 0;
    while (tool_threads < std::max<std::size_t>(state_->options.tool_threads, 1) &&
           start_thread("mcp-tools-" + std::to_string(tool_threads), tool_io_)) {
      ++tool_threads;
    }
    return serving_io_ > 0 && tool_threads > 0;
  }

  // After the threads started: the listener's thread hands connections to the contexts serving.
  void start_accepting() {
    net::post(*io_.front(), [this] { accept_next(); });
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
  // Each I/O thread runs a context of its own, and a connection stays on the context it was
  // accepted to: a call's reading, answering and writing run on one thread, with no hand-over
  // between threads and no lock shared with another thread's connections.
  static std::vector<std::unique_ptr<net::io_context>> io_contexts(std::unique_ptr<net::io_context> listener_io,
                                                                   std::size_t threads) {
    std::vector<std::unique_ptr<net::io_context>> contexts;
    contexts.push_back(std::move(listener_io));
    while (contexts.size() < threads) contexts.push_back(std::make_unique<net::io_context>(1));
    return contexts;
  }

  bool start_thread(const std::string& name, net::io_context& context) {
    auto thread = start_named_thread(name, [&context] { run_handlers(context); });
    if (!thread) {
      log::error(log::kMcpServer, "Queen MCP server error: " + thread.error());
      return false;
    }
    threads_.push_back(std::move(*thread));
    return true;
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
      // Only the listener's thread hands connections out.
      net::io_context& context = *io_[next_io_++ % serving_io_];
      tcp::socket socket(net::make_strand(context));
      error_code error;
      socket.assign(tcp::v4(), fd, error);
      if (error) {
        ::close(fd);
        continue;
      }
      serve_connection(std::move(socket), state_);
    }
  }

  std::vector<std::unique_ptr<net::io_context>> io_;
  std::size_t serving_io_ = 0;  // the first contexts, whose threads started
  std::size_t next_io_ = 0;
  net::io_context tool_io_;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> io_work_;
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
  auto io = std::make_unique<net::io_context>(1);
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
  if (!server->start_threads()) return nullptr;
  server->start_accepting();
  // The agent tools' files may be large (Claude Code keeps its history in .claude.json) or held by
  // a slow disk: the server serves, and its starter goes on, while they are edited.
  if (register_port)
    server->run_on_tool_pool([register_port = std::move(register_port), port] { register_port(port); });
  return server;
}

}  // namespace marplune::mcp_server
