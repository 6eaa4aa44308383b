// The command dispatcher: finds a page call's command in the table and runs its body on one serial
// worker thread, in arrival order, so a git run or a tree kill never holds up the window. Bodies
// that need the window system marshal that work to the main loop themselves and wait for it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "commands/command_table.hpp"

namespace marplune::commands {

// One call, synchronously: "Command <name> not found" for a name the table lacks; a body's failure
// (and any exception it lets out) becomes the rejection text.
CommandReply dispatch(const CommandTable& table, const std::string& command, std::optional<Json> arguments,
                      CommandContext& context);

class Dispatcher {
 public:
  using Reply = std::function<void(CommandReply)>;

  // Fails when the worker thread cannot be started.
  static std::expected<std::unique_ptr<Dispatcher>, std::string> start(std::shared_ptr<const CommandTable> table,
                                                                       CommandContext context);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  // Lets the running body finish; calls still queued are dropped unanswered.
  ~Dispatcher();

  // Queues the call; `reply` runs on the worker thread with the body's answer.
  void submit(std::string command, std::optional<Json> arguments, Reply reply);

 private:
  Dispatcher(std::shared_ptr<const CommandTable> table, CommandContext context);
  void work();

  struct Call {
    std::string command;
    std::optional<Json> arguments;
    Reply reply;
  };

  std::shared_ptr<const CommandTable> table_;
  CommandContext context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Call> calls_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace marplune::commands
