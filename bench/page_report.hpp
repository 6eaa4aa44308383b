// The two commands every window benchmark's page script calls: "bench_started" as soon as it runs,
// and "bench_result" with its report once it is done; and the check that the report is usable
// (present, with no error in it), which says on stderr, under the benchmark's name, what went wrong.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "common/json.hpp"
#include "desktop/host.hpp"
#include "page_starter.hpp"

namespace marplune::bench {

// A page script that runs its `body` once, however often it is offered, with `bridge` bound to the
// page's bridge, after telling "bench_started"; a body that throws reports its error.
inline std::string page_script_running_once(const std::string& body) {
  return R"JS((async () => {
  if (window.__benchRunning) return;
  window.__benchRunning = true;
  const bridge = window.__MARPLUNE__;
  await bridge.invoke("bench_started", {});
)JS" + body +
         R"JS(
})().catch((e) => window.__MARPLUNE__.invoke("bench_result", { error: String(e) }));)JS";
}

// The report's `keys` are kept in `report`; then `on_report` runs (if given) and the window is
// asked to close.
inline void add_page_report_commands(commands::CommandTable& table, PageStarter& starter, desktop::HostPtr host,
                                     std::vector<std::string> keys, Json& report,
                                     std::function<void()> on_report = nullptr) {
  table.add("bench_started", {},
            [&starter](const commands::CommandArgs&, commands::CommandContext&) -> commands::CommandReply {
              starter.started = true;
              return commands::reply_null();
            });
  table.add("bench_result", keys,
            [keys, &report, host = std::move(host), on_report = std::move(on_report)](
                const commands::CommandArgs& args, commands::CommandContext&) -> commands::CommandReply {
              for (const std::string& key : keys) {
                if (auto value = args.value(key)) report[key] = **value;
              }
              if (on_report) on_report();
              host->request_exit(0);
              return commands::reply_null();
            });
}

inline bool page_report_usable(const Json& report, const std::string& program) {
  if (!report.is_object()) {
    std::fprintf(stderr, "%s: the page sent no result\n", program.c_str());
    return false;
  }
  if (report.contains("error")) {
    std::fprintf(stderr, "%s: the page failed: %s\n", program.c_str(), report["error"].dump().c_str());
    return false;
  }
  return true;
}

}  // namespace marplune::bench
