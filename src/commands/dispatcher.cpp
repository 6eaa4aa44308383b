#include "commands/dispatcher.hpp"

#include "common/log.hpp"

namespace marplune::commands {

CommandReply dispatch(const CommandTable& table, const std::string& command, std::optional<Json> arguments,
                      CommandContext& context) {
  const CommandHandler* handler = table.find(command);
  if (!handler) return std::unexpected("Command " + command + " not found");
  try {
    return (*handler)(table.arguments(command, std::move(arguments)), context);
  } catch (const std::exception& error) {
    log::error(log::kCommands, "command " + command + " failed: " + error.what());
    return std::unexpected(std::string(error.what()));
  }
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
    : table_(std::move(table)), general_("command-worker", context), terminal_("terminal-worker", context) {}

Dispatcher::Lane& Dispatcher::lane_of(const std::string& command) {
  return table_->lane(command) == CommandLane::Terminal ? terminal_ : general_;
}

void Dispatcher::submit(std::string command, std::optional<Json> arguments, Reply reply) {
  Lane& lane = lane_of(command);
  lane.worker.run(
      [this, &lane, command = std::move(command), arguments = std::move(arguments),
       reply = std::move(reply)]() mutable { reply(dispatch(*table_, command, std::move(arguments), lane.context)); });
}

}  // namespace marplune::commands
