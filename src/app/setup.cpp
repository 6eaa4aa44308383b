#include "app/setup.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "app/context_thread.hpp"
#include "app/host_notifier.hpp"
#include "commands/agent_tools/mcp_registration.hpp"
#include "common/json.hpp"
#include "common/page_events.hpp"
#include "file_watcher/config_watcher.hpp"
#include "mcp_server/mcp_server.hpp"
#include "mcp_tools/settings_document_reader.hpp"
#include "monitor/resource_monitor.hpp"
#include "settings/settings_file.hpp"
#include "token_watcher/token_watcher.hpp"

namespace marplune::app {

// The project file of the program's current folder (or its parent), resolved by the watcher.
inline constexpr std::string_view kProjectFileName = "quab.yml";

std::vector<StartPoint> background_start_points() {
  return {
      // Captures the user's shell environment once, so the first spawn finds it cached. The
      // thread ends by itself after the one capture.
      {"shell-env-warmup",
       [](const SetupContext& context) -> RunningPiece {
         try {
           std::thread([environment = context.state.shell_environment] { (void)environment->capture(); }).detach();
         } catch (const std::system_error& error) {
           // Without threads nothing else of the program could run either.
           std::fprintf(stderr, "marplune: the shell environment warm-up could not start: %s\n", error.what());
           context.host->request_exit(kStartupFailureExitCode);
         }
         return nullptr;
       }},
      // A save that died before its rename (a killed or crashed program) left its temporary file
      // beside the file it saved; the files of the program's own and of the agent tools are swept
      // once per start, off the main loop. The project files' folders are swept as they load.
      {"abandoned-save-sweep",
       [](const SetupContext& context) -> RunningPiece {
         try {
           std::thread([] {
             settings::remove_abandoned_settings_saves();
             commands::remove_abandoned_agent_tool_saves();
           }).detach();
         } catch (const std::system_error& error) {
           std::fprintf(stderr, "marplune: the sweep of abandoned saves could not start: %s\n", error.what());
         }
         (void)context;
         return nullptr;
       }},
      {"config-watcher",
       [](const SetupContext& context) -> RunningPiece {
         return file_watcher::start_config_watcher(context.host, std::filesystem::path(kProjectFileName));
       }},
      {"resource-monitor",
       [](const SetupContext& context) -> RunningPiece {
         return monitor::start_resource_monitor(context.state.process_manager, context.host);
       }},
      {"token-watcher",
       [](const SetupContext& context) -> RunningPiece {
         token_watcher::TokenWatcherSetup setup;
         setup.sink = context.host;
         setup.registry = context.state.process_manager;
         setup.tracking_enabled = context.state.token_tracking;
         return token_watcher::start_token_watcher(std::move(setup));
       }},
      // On the port of settings.json (0: the system chooses); the server registers itself in
      // Claude Code's configuration once bound, on its own threads, and tells the page when that
      // is done, since the status it showed meanwhile may be stale. A failed bind leaves the port
      // at 0.
      {"mcp-server",
       [](const SetupContext& context) -> RunningPiece {
         mcp_server::McpServerOptions options;
         options.port = settings::read_queen_mcp_port();
         options.trusted_origins = {context.host->page_origin()};
         return mcp_server::start_mcp_server(
             {
                 .bees = context.state.process_manager,
                 .events = context.host,
                 .notifier = std::make_shared<HostNotifier>(context.host),
                 .settings = std::make_shared<mcp_tools::SettingsFileReader>(),
                 .clock = std::make_shared<SystemClock>(),
                 .sleeper = std::make_shared<ThreadSleeper>(),
                 .port_state = context.state.port_state,
                 .register_port =
                     [events = std::shared_ptr<EventSink>(context.host)](std::uint16_t port) {
                       commands::auto_register_queen_mcp(port);
                       (void)events->emit(kMcpRegisteredEvent, Json{{"port", port}});
                     },
             },
             options);
       }},
  };
}

std::vector<RunningPiece> setup_app(const SetupContext& context, const std::vector<StartPoint>& start_points) {
  std::vector<RunningPiece> running;
  for (const StartPoint& point : start_points) running.push_back(point.start(context));
  return running;
}

}  // namespace marplune::app
