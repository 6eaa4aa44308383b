#include "app/run.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/command_registry.hpp"
#include "app/context_thread.hpp"
#include "app/host_clipboard.hpp"
#include "app/quit_confirmation.hpp"
#include "app/setup.hpp"
#include "commands/dispatcher.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/page_bridge.hpp"
#include "desktop/web_engine_options.hpp"
#include "platform/adopted_reaper.hpp"
#include "platform/program_environment.hpp"
#include "settings/data_dir.hpp"
#include "settings/settings_file.hpp"

namespace marplune::app {
namespace {

commands::CommandContext command_context(const desktop::HostPtr& host, const SharedState& state) {
  commands::CommandContext context;
  context.process_manager = state.process_manager;
  context.port_state = state.port_state;
  context.token_tracking = state.token_tracking;
  context.events = host;
  context.clipboard = std::make_shared<HostClipboard>(host);
  context.shell_environment = [environment = state.shell_environment] { return environment->capture(); };
  context.resolve_channel = [weak = std::weak_ptr<desktop::Host>(host)](const Json& reference) -> ChannelPtr {
    auto id = desktop::parse_channel_reference(reference);
    auto host = weak.lock();
    return id && host ? host->open_channel(*id) : nullptr;
  };
  return context;
}

}  // namespace

int run(int argc, char** argv) {
  // First of all, before anything here starts a child: the children this process has now were
  // left by the image a restart replaced, and are the reaper's (make_shared_state reports a failure).
  (void)platform::reap_adopted_orphans();
  // A peer that hangs up must give an error on the write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  platform::drop_inherited_bee_variables();
  // Before any thread starts: setting the environment races with every reader of it.
  for (const auto& option : desktop::kWebEngineOptions) {
    if (auto set = platform::set_engine_only_variable(std::string(option.variable), std::string(option.value)); !set) {
      std::fprintf(stderr, "marplune: the web engine's option %s could not be set: %s\n",
                   std::string(option.variable).c_str(), set.error().text().c_str());
    }
  }

  desktop::GtkHostOptions options;
  for (int i = 0; i < argc; ++i) {
    options.argv.emplace_back(argv[i]);
    if (i > 0 && std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  options.environment = platform::environment_entries(platform::program_environment());
  options.window_size_file = settings::data_dir() / "window.json";
  options.locale = [] { return settings::read_locale(); };

  desktop::AppContext context =
      create_context_or_exit([] { return desktop::build_app_context(desktop::embedded_frontend_assets()); });

  auto made = desktop::make_gtk_host(std::move(context), std::move(options));
  if (!made) {
    std::fprintf(stderr, "marplune: the desktop application could not be built: %s\n", made.error().c_str());
    return kStartupFailureExitCode;
  }
  desktop::HostPtr host = std::move(*made);
  const SharedState state = make_shared_state(host);

  auto dispatcher = commands::Dispatcher::start(std::make_shared<const commands::CommandTable>(build_command_table()),
                                                command_context(host, state));
  if (!dispatcher) {
    std::fprintf(stderr, "marplune: the command worker could not be started: %s\n", dispatcher.error().c_str());
    return kStartupFailureExitCode;
  }

  const BeeShutdown bees{[registry = state.process_manager] { return registry->running_pids(); },
                         [registry = state.process_manager] { registry->kill_all(); }};
  desktop::Host::Handlers handlers;
  handlers.on_command = [&dispatcher](desktop::PageCall call, desktop::CallResponder respond) {
    (*dispatcher)->submit(std::move(call.command), std::move(call.arguments), std::move(respond));
  };
  handlers.on_close_requested = [&host, &bees] { return on_close_requested(host, bees); };
  std::vector<RunningPiece> background;
  handlers.on_ready = [&] { background = setup_app({.host = host, .state = state}, background_start_points()); };
  // The exit event, however the loop ends (quit box, closed window, SIGTERM/SIGHUP/SIGINT).
  handlers.on_exit = [&state] { state.process_manager->kill_all(); };

  const int code = host->run(std::move(handlers));
  background.clear();  // stops and joins the watchers
  dispatcher->reset();
  return code;
}

}  // namespace marplune::app
