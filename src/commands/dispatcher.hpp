// The command dispatcher: finds a page call's command in the table and runs its body on a worker
// thread, so a git run or a tree kill never holds up the window. Lanes, each in arrival order: the
// terminal commands on one, the git commands on one per folder, every other command on the
// general lane, so a keystroke, a resize or an attach never waits behind a slow body, and a kill
// or a spawn never waits for a checkout. Bodies that need the window system marshal that work to
// the main loop themselves and wait for it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/command_table.hpp"
#include "common/serial_worker.hpp"
#include "common/serial_workers_by_key.hpp"

namespace marplune::commands {

// One call, synchronously: "Command <name> not found" for a name the table lacks; a body's failure
// (and any exception it lets out) becomes the rejection text.
CommandReply dispatch(const CommandTable& table, const std::string& command, std::optional<Json> arguments,
                      CommandContext& context);

class Dispatcher {
 public:
  using Reply = std::function<void(CommandReply)>;

  // Fails when a worker thread cannot be started.
  static std::expected<std::unique_ptr<Dispatcher>, std::string> start(std::shared_ptr<const CommandTable> table,
                                                                       CommandContext context);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  // Lets the running bodies of the general and terminal lanes finish. A git command still running
  // (a checkout) is not waited for: it goes on to its end, and its answer, with nobody left to
  // take it, is dropped. Calls still queued are dropped unanswered.
  ~Dispatcher();

  // Queues the call on its command's lane; `reply` runs on that lane's worker with the body's answer.
  void submit(std::string command, std::optional<Json> arguments, Reply reply);

 private:
  struct Lane {
    Lane(const char* name, CommandContext context) : context(std::move(context)), worker(name) {}
    // Each worker has its own copy: the services inside are shared and safe across threads, the
    // copy only keeps two threads off one object.
    CommandContext context;
    SerialWorker worker;
  };

  struct AnswerGate;

  Dispatcher(std::shared_ptr<const CommandTable> table, const CommandContext& context);
  Lane& lane_of(const std::string& command);
  // False when the folder's thread could not be started.
  bool submit_to_folder(const std::string& folder, const std::string& command, std::optional<Json> arguments,
                        Reply reply);

  std::shared_ptr<const CommandTable> table_;
  std::shared_ptr<AnswerGate> answers_;
  // Declared after the table: the workers, which use it, are joined first.
  Lane general_;
  Lane terminal_;
  SerialWorkersByKey folders_{"git-worker"};
};

}  // namespace marplune::commands
