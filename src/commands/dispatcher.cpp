#include "commands/dispatcher.hpp"

#include <filesystem>
#include <mutex>

#include "common/log.hpp"

namespace marplune::commands {
namespace {

CommandReply run_handler(const CommandHandler& handler, const CommandArgs& arguments, CommandContext& context) {
  try {
    return handler(arguments, context);
  } catch (const std::exception& error) {
    log::error(log::kCommands, "command " + arguments.command() + " failed: " + error.what());
    return std::unexpected(std::string(error.what()));
  }
}

// The lane of a git command: its `dir` in lexically normal form, so "/p/a/" and "/p/a" share one.
// No file is looked at here, on the window's thread. Nothing for a call without a text `dir`,
// which its body refuses at once wherever it runs.
std::optional<std::string> folder_lane_of(const std::optional<Json>& arguments) {
  if (!arguments || !arguments->is_object()) return std::nullopt;
  const auto dir = arguments->find("dir");
  if (dir == arguments->end() || !dir->is_string()) return std::nullopt;
  std::filesystem::path folder = std::filesystem::path(dir->get<std::string>()).lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder.string();
}

}  // namespace

// Answers of the folder lanes pass here. They may come after the dispatcher has gone, and with it
// whoever the answer was for (the window), so they are handed over only while it lives.
struct Dispatcher::AnswerGate {
  std::mutex mutex;
  bool open = true;

  void deliver(const Reply& reply, CommandReply answer) {
    std::lock_guard lock(mutex);
    if (open) reply(std::move(answer));
  }
  void close() {
    std::lock_guard lock(mutex);
    open = false;
  }
};

CommandReply dispatch(const CommandTable& table, const std::string& command, std::optional<Json> arguments,
                      CommandContext& context) {
  const CommandHandler* handler = table.find(command);
  if (!handler) return std::unexpected("Command " + command + " not found");
  return run_handler(*handler, table.arguments(command, std::move(arguments)), context);
}

std::expected<std::unique_ptr<Dispatcher>, std::string> Dispatcher::start(std::shared_ptr<const CommandTable> table,
                                                                          CommandContext context) {
  std::unique_ptr<Dispatcher> dispatcher(new Dispatcher(std::move(table), context));
  for (Lane* lane : {&dispatcher->general_, &dispatcher->terminal_}) {
    if (!lane->worker.run([] {})) return std::unexpected(std::string("no thread could be started"));
  }
  return dispatcher;
}

Dispatcher::Dispatcher(std::shared_ptr<const CommandTable> table, const CommandContext& context)
    : table_(std::move(table)),
      answers_(std::make_shared<AnswerGate>()),
      general_("command-worker", context),
      terminal_("terminal-worker", context) {}

Dispatcher::~Dispatcher() { answers_->close(); }

Dispatcher::Lane& Dispatcher::lane_of(const std::string& command) {
  return table_->lane(command) == CommandLane::Terminal ? terminal_ : general_;
}

void Dispatcher::submit(std::string command, std::optional<Json> arguments, Reply reply) {
  if (table_->lane(command) == CommandLane::Repository) {
    if (const auto folder = folder_lane_of(arguments)) {
      if (!submit_to_folder(*folder, command, std::move(arguments), reply)) {
        reply(std::unexpected("Refused " + command + ": no thread could be started for its folder"));
      }
      return;
    }
  }
  Lane& lane = lane_of(command);
  lane.worker.run(
      [this, &lane, command = std::move(command), arguments = std::move(arguments),
       reply = std::move(reply)]() mutable { reply(dispatch(*table_, command, std::move(arguments), lane.context)); });
}

bool Dispatcher::submit_to_folder(const std::string& folder, const std::string& command, std::optional<Json> arguments,
                                  Reply reply) {
  // The job holds its own copies of what it uses: it may outlive the table and this dispatcher.
  return folders_.run(folder,
                      [handler = *table_->find(command), call = table_->arguments(command, std::move(arguments)),
                       answers = answers_, reply = std::move(reply)] {
                        CommandContext no_managed_state;
                        answers->deliver(reply, run_handler(handler, call, no_managed_state));
                      });
}

}  // namespace marplune::commands
