#include "commands/dispatcher.hpp"

#include "common/log.hpp"
#include "common/named_thread.hpp"

namespace marplune::commands {

CommandReply dispatch(const CommandTable& table, const std::string& command, std::optional<Json> arguments,
                      CommandContext& context) {
  const CommandHandler* handler = table.find(command);
  if (!handler) return std::unexpected("Command " + command + " not found");
  try {
    return (*handler)(CommandArgs(command, std::move(arguments)), context);
  } catch (const std::exception& error) {
    log::error(log::kCommands, "command " + command + " failed: " + error.what());
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<std::unique_ptr<Dispatcher>, std::string> Dispatcher::start(std::shared_ptr<const CommandTable> table,
                                                                           CommandContext context) {
  std::unique_ptr<Dispatcher> dispatcher(new Dispatcher(std::move(table), std::move(context)));
  auto worker = start_named_thread("command-worker", [raw = dispatcher.get()] { raw->work(); });
  if (!worker) return std::unexpected(worker.error());
  dispatcher->worker_ = std::move(*worker);
  return dispatcher;
}

Dispatcher::Dispatcher(std::shared_ptr<const CommandTable> table, CommandContext context)
    : table_(std::move(table)), context_(std::move(context)) {}

Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Dispatcher::submit(std::string command, std::optional<Json> arguments, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    calls_.push_back({std::move(command), std::move(arguments), std::move(reply)});
  }
  wake_.notify_one();
}

void Dispatcher::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
    if (stopping_) return;
    Call call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    CommandReply reply = dispatch(*table_, call.command, std::move(call.arguments), context_);
    call.reply(std::move(reply));
    lock.lock();
  }
}

}  // namespace marplune::commands
