// The table of named commands that the page calls. Each area of commands adds its own entries
// (register_git_commands, register_settings_commands, ...), each declaring the argument keys it
// reads; the dispatcher looks a call's name up here, and every handler takes its declared arguments
// out of the call itself, so the first missing or ill-typed argument rejects the call before the
// body runs. The declarations are what the page's typed calls are checked against.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/command_args.hpp"
#include "common/channel.hpp"
#include "common/event_sink.hpp"
#include "common/mcp_port_state.hpp"

namespace marplune::process_manager {
class ProcessManager;
}

namespace marplune::commands {

class Clipboard;

// The managed state and framework services a command body may use.
struct CommandContext {
  std::shared_ptr<process_manager::ProcessManager> process_manager;
  std::shared_ptr<McpPortState> port_state;
  std::shared_ptr<std::atomic<bool>> token_tracking;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<Clipboard> clipboard;
  // The user's captured login-shell environment (waits for a capture in progress).
  std::function<std::map<std::string, std::string>()> shell_environment;
  // Turns the page's channel reference ("__CHANNEL__:<id>") into a sender; nullptr when invalid.
  std::function<ChannelPtr(const Json& reference)> resolve_channel;
  // Runs in every edit of a file another program may write meanwhile (the agent tools' files, the
  // project file), between its read and the check before its rename: empty in the program; tests
  // put a concurrent writer of the file here.
  std::function<void()> before_replacing_file;
};

using CommandHandler = std::function<CommandReply(const CommandArgs& args, CommandContext& context)>;

// Which of the dispatcher's workers runs a command; each keeps its calls in arrival order.
// Terminal commands only touch the registry under short locks, so no body that runs a program,
// waits on the main loop or touches the disk may hold them up: a keystroke never waits for git.
// Repository commands run git in the folder of their `dir` argument, on that folder's worker, so
// a checkout that takes minutes holds up only the git commands of its own folder, never a kill, a
// spawn or a setting. Their bodies get no managed state: one still running when the program quits
// (a checkout, which must not be cut half-way) finishes on its own after the dispatcher is gone.
enum class CommandLane { General, Terminal, Repository };

class CommandTable {
 public:
  // `keys` are every argument the handler reads; reading any other is refused (CommandArgs).
  void add(std::string name, std::vector<std::string> keys, CommandHandler handler,
           CommandLane lane = CommandLane::General) {
    entries_.insert_or_assign(std::move(name), Entry{std::move(handler), std::move(keys), lane});
  }
  // Exact, case-sensitive match on the whole name.
  const CommandHandler* find(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second.handler;
  }
  // An unknown name is answered on the general lane.
  CommandLane lane(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? CommandLane::General : found->second.lane;
  }
  // The declared argument keys, in declaration order; nullptr for an unknown name.
  const std::vector<std::string>* keys(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second.keys;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : entries_) out.push_back(name);
    std::ranges::sort(out);
    return out;
  }
  std::size_t size() const { return entries_.size(); }
  // The call's arguments as its handler may read them: only the declared keys.
  CommandArgs arguments(const std::string& name, std::optional<Json> arguments) const {
    const std::vector<std::string>* declared = keys(name);
    return CommandArgs(name, std::move(arguments), declared ? *declared : std::vector<std::string>{});
  }

 private:
  struct Entry {
    CommandHandler handler;
    std::vector<std::string> keys;
    CommandLane lane;
  };
  std::unordered_map<std::string, Entry> entries_;
};

// Reply helpers: a body's result as compact JSON text; a failure as the rejection text, which the
// dispatcher hands to the page as a JSON string.
inline CommandReply reply_json(const Json& value) { return to_compact(value); }
inline CommandReply reply_json(const OrderedJson& value) { return to_compact(value); }
inline CommandReply reply_null() { return std::string("null"); }
inline CommandReply reply_error(const AppError& error) { return std::unexpected(error.text()); }

}  // namespace marplune::commands
