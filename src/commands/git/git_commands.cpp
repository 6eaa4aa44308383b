#include "commands/git/git_commands.hpp"

#include "commands/git/git_changes.hpp"
#include "commands/git/git_queries.hpp"

namespace marplune::commands {
namespace {

// A command whose only argument is the folder `dir`, replying with the body's JSON.
template <typename Body>
CommandHandler folder_command(Body body) {
  return [body](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto dir = args.text("dir");
    if (!dir) return std::unexpected(dir.error());
    auto result = body(*dir);
    if (!result) return reply_error(result.error());
    return reply_json(*result);
  };
}

}  // namespace

// Every git command runs on its folder's lane: a query asked after a checkout sees the checkout's
// result, and none of them waits for another folder's git or holds up the page's other commands.
void register_git_commands(CommandTable& table) {
  constexpr CommandLane kLane = CommandLane::Repository;
  table.add("get_git_branch", {"dir"}, folder_command(get_git_branch), kLane);
  table.add("get_git_branches", {"dir"}, folder_command(get_git_branches), kLane);
  table.add("get_git_remote_url", {"dir"}, folder_command([](const std::string& dir) -> Result<Json> {
              auto address = get_git_remote_url(dir);
              if (!address) return fail(address.error());
              return Json(*address);
            }),
            kLane);
  table.add("get_git_changes", {"dir"}, folder_command([](const std::string& dir) -> Result<OrderedJson> {
              auto changes = get_git_changes(dir);
              if (!changes) return fail(changes.error());
              return to_ordered_json(*changes);
            }),
            kLane);
  table.add(
      "switch_git_branch", {"dir", "branch"},
      [](const CommandArgs& args, CommandContext&) -> CommandReply {
        auto dir = args.text("dir");
        if (!dir) return std::unexpected(dir.error());
        auto branch = args.text("branch");
        if (!branch) return std::unexpected(branch.error());
        if (auto switched = switch_git_branch(*dir, *branch); !switched) return reply_error(switched.error());
        return reply_null();
      },
      kLane);
}

}  // namespace marplune::commands
