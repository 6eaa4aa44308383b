// What idle hidden views cost the real window, measured in one run of the real program (its page,
// queen server and monitors), driven under Xvfb. The first bee spawned becomes the shown one, so
// the baseline is the same window with that one shown bee, and the figures are what the 99 hidden
// views behind it add:
//  - idle CPU: CPU time of the UI process and of the web process over 15 s with one shown bee, then
//    over 15 s with 100 bees that print nothing (`exec sleep 600`), 99 of them mounted and hidden
//    (each measured in two windows in a row: the first still holds the tail of the mounting and
//    of the shown cursor's blink, the second is the steady cost). Goal: the hidden views add under
//    1 % of a core in total.
//  - web memory: the web process's resident memory with 100 bees against one. Goal: under 1 MiB
//    per hidden view.
//  - spawns: 100 `spawn_bee` calls over the MCP server's POST /mcp on one keep-alive connection
//    (the first alone, then 99 one after the other); the sum of their wall times and the UI
//    process's CPU time they take, against as many `list_bees` calls on the same connection.
//    Goal: 100 spawns under 2 s.
// The window with no bee is measured first and printed as well: what the shown bee costs is set
// against it.
// The bees are placed in the window by the page itself ("queen:bee-spawned"); each window is
// measured once every view has attached to its bee. The program runs under WebKitWebDriver (it is
// started with --automation) only so that the page can be asked about its views; the driver asks
// nothing while CPU is measured.
// Run under Xvfb, e.g.
//   Xvfb :99 -screen 0 1600x1000x24 & DISPLAY=:99 NO_AT_BRIDGE=1 build/bench/idle_bees [program]
// (program: default build/marplune beside this benchmark's folder).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.hpp"
#include "window/http_json.hpp"
#include "window/process_figures.hpp"

extern char** environ;

namespace {

using namespace marplune;
using namespace marplune::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using boost::beast::http::verb;

constexpr int kBees = 100;
constexpr auto kIdleWindow = 15s;
// Lets start-up work (the page's first fits, the first monitor passes) end before a measurement.
constexpr auto kSettle = 3s;
// Generous: on a loaded machine the page takes minutes to mount a hundred views.
constexpr auto kPageLimit = 400s;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// WebKitWebDriver as a child with the scratch home; ended with SIGTERM and reaped on release.
class Driver {
 public:
  Driver(std::uint16_t port, const std::filesystem::path& home) {
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("HOME=") && !text.starts_with("USERPROFILE=")) env_text.emplace_back(text);
    }
    env_text.push_back("HOME=" + home.string());
    env_text.push_back("USERPROFILE=" + home.string());
    env_text.push_back("NO_AT_BRIDGE=1");
    std::vector<char*> env;
    for (auto& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = "WebKitWebDriver";
    std::string port_arg = "--port=" + std::to_string(port);
    char* argv[] = {program.data(), port_arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  ~Driver() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The program the driver started, ended on release: the driver ends it at session end only while
// its link to the program still stands, and a program left behind with a hundred bees would load
// the next run. SIGTERM takes the program's own exit path, which ends its bees.
class ProgramEnd {
 public:
  explicit ProgramEnd(pid_t pid) : pid_(pid) {}
  ProgramEnd(const ProgramEnd&) = delete;
  ProgramEnd& operator=(const ProgramEnd&) = delete;
  ~ProgramEnd() {
    // Gone, or a zombie its parent, the driver, has not reaped yet.
    const auto ended = [this] {
      const auto fields = stat_fields(pid_);
      return fields.empty() || fields[0] == "Z";
    };
    if (ended()) return;
    kill(pid_, SIGTERM);
    if (!wait_until(ended, 30s)) kill(pid_, SIGKILL);
  }

 private:
  pid_t pid_;
};

struct Session {
  HttpJson& driver;
  std::string id;

  Json script(const std::string& body) {
    auto answer =
        driver.request(verb::post, "/session/" + id + "/execute/sync", Json{{"script", body}, {"args", Json::array()}});
    return answer && answer->contains("value") ? (*answer)["value"] : Json();
  }
};

Json tool_call(const std::string& name, const Json& arguments, int id) {
  return Json{
      {"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}};
}

bool call_succeeded(const std::expected<Json, std::string>& answer) {
  return answer && answer->contains("result") && !answer->at("result").value("isError", false);
}

struct IdleFigures {
  double ui_percent = 0;
  double web_percent = 0;
  double web_rss_mib = 0;
};

IdleFigures measure_idle(pid_t ui, pid_t web) {
  const double ui_before = cpu_seconds(ui);
  const double web_before = cpu_seconds(web);
  const auto start = Clock::now();
  std::this_thread::sleep_for(kIdleWindow);
  const double seconds = seconds_since(start);
  return {100 * (cpu_seconds(ui) - ui_before) / seconds, 100 * (cpu_seconds(web) - web_before) / seconds,
          static_cast<double>(status_kib(web, "VmRSS:")) / 1024};
}

int fail(const std::string& what) {
  std::fprintf(stderr, "idle_bees: %s\n", what.c_str());
  return 1;
}

int run(const std::filesystem::path& program) {
  ScratchDir home("marplune-idle-bench");
  if (home.path().empty()) return fail("no scratch folder");
  const std::uint16_t mcp_port = free_loopback_port();
  std::filesystem::create_directories(home.path() / ".marplune");
  std::ofstream(home.path() / ".marplune" / "settings.json") << Json{{"queenMcpPort", mcp_port}}.dump();

  const std::uint16_t driver_port = free_loopback_port();
  Driver driver_process(driver_port, home.path());
  if (driver_process.pid() <= 0) return fail("WebKitWebDriver could not be started");
  HttpJson driver(driver_port);
  if (!wait_until([&] { return driver.request(verb::get, "/status").has_value(); }, 10s)) {
    return fail("WebKitWebDriver did not listen");
  }
  const Json capabilities{
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "marplune"},
          {"webkitgtk:browserOptions", {{"binary", program.string()}, {"args", Json::array({"--automation"})}}}}}}}};
  auto created = driver.request(verb::post, "/session", capabilities);
  if (!created || !created->contains("value") || !(*created)["value"].contains("sessionId")) {
    return fail("no WebDriver session: " + (created ? created->dump() : created.error()));
  }
  Session session{driver, (*created)["value"]["sessionId"].get<std::string>()};

  const auto ui = child_named(driver_process.pid(), "marplune");
  if (!ui) return fail("the program's process was not found");
  const ProgramEnd program_end(*ui);
  std::optional<pid_t> web;
  HttpJson queen(mcp_port);
  const bool ready = wait_until(
      [&] {
        if (!web) web = child_named(*ui, "WebKitWebProces");
        return web && session.script("return document.readyState === 'complete' && !!window.__MARPLUNE__") == true &&
               call_succeeded(queen.request(verb::post, "/mcp", tool_call("list_bees", Json::object(), 0)));
      },
      kPageLimit);
  if (!ready) return fail("the page or the queen server did not come up");
  std::this_thread::sleep_for(kSettle);

  const IdleFigures empty = measure_idle(*ui, *web);

  const auto lists_start = Clock::now();
  for (int i = 0; i < kBees; ++i) {
    if (!call_succeeded(queen.request(verb::post, "/mcp", tool_call("list_bees", Json::object(), i)))) {
      return fail("list_bees failed");
    }
  }
  const double lists_seconds = seconds_since(lists_start);

  std::vector<double> spawn_ms;
  double spawns_ui_cpu = 0;
  auto spawn = [&](int from, int to) -> std::optional<std::string> {
    const double ui_cpu_before = cpu_seconds(*ui);
    for (int i = from; i < to; ++i) {
      const auto call_start = Clock::now();
      const Json arguments{
          {"name", "idle " + std::to_string(i)}, {"command", "exec sleep 600"}, {"working_dir", home.path().string()}};
      auto answer = queen.request(verb::post, "/mcp", tool_call("spawn_bee", arguments, i));
      if (!call_succeeded(answer)) return "spawn_bee failed: " + (answer ? answer->dump() : answer.error());
      spawn_ms.push_back(1000 * seconds_since(call_start));
    }
    spawns_ui_cpu += cpu_seconds(*ui) - ui_cpu_before;
    return std::nullopt;
  };
  // Every view mounted and attached: a view shows its stopped overlay until it knows its bee runs.
  // Views are counted, not widgets: a hidden view holds no widget DOM until it is first shown.
  auto wait_for_views = [&](int count) -> std::optional<std::string> {
    const std::string views_attached =
        "return document.querySelectorAll('.quab-terminal-view').length >= " + std::to_string(count) +
        " && document.querySelectorAll('.quab-terminal-view [data-testid=stopped-overlay]').length === 0";
    if (wait_until([&] { return session.script(views_attached) == true; }, kPageLimit)) return std::nullopt;
    const Json counts = session.script(
        "return [document.querySelectorAll('.quab-terminal-view').length, "
        "document.querySelectorAll('.quab-terminal-view [data-testid=stopped-overlay]').length]");
    return "the page did not mount and attach a view for every bee in time (views, not yet attached): " + counts.dump();
  };

  if (auto failed = spawn(0, 1)) return fail(*failed);
  if (auto failed = wait_for_views(1)) return fail(*failed);
  // The cursor blinks only in a focused widget, so say whether the shown one has the focus.
  const bool shown_focused =
      session.script("return document.querySelectorAll('.quab-terminal-view .xterm.focus').length === 1") == true;
  const std::string count_elements = "return document.getElementsByTagName('*').length";
  const Json elements_one = session.script(count_elements);
  std::this_thread::sleep_for(kSettle);
  const IdleFigures one_first = measure_idle(*ui, *web);
  const IdleFigures one = measure_idle(*ui, *web);

  if (auto failed = spawn(1, kBees)) return fail(*failed);
  const auto mount_start = Clock::now();
  if (auto failed = wait_for_views(kBees)) return fail(*failed);
  const double mount_seconds = seconds_since(mount_start);
  std::this_thread::sleep_for(kSettle);
  const IdleFigures all_first = measure_idle(*ui, *web);
  const IdleFigures all = measure_idle(*ui, *web);
  const Json elements_all = session.script(count_elements);
  (void)driver.request(verb::delete_, "/session/" + session.id);

  constexpr int kHidden = kBees - 1;
  const double spawns_seconds = std::accumulate(spawn_ms.begin(), spawn_ms.end(), 0.0) / 1000;
  std::ranges::sort(spawn_ms);
  const double added_cpu = (all.ui_percent - one.ui_percent) + (all.web_percent - one.web_percent);
  const double per_view_mib = (all.web_rss_mib - one.web_rss_mib) / kHidden;
  std::printf("The window with no bee, then with one shown bee (focused: %s), then with %d bees (15 s each)\n",
              shown_focused ? "yes" : "no", kBees);
  std::printf("  %-16s %8s %8s %9s\n", "", "no bee", "one", "100 bees");
  std::printf("  %-16s %8.2f %8.2f %9.2f  %% of a core, first 15 s\n", "UI process CPU", empty.ui_percent,
              one_first.ui_percent, all_first.ui_percent);
  std::printf("  %-16s %8s %8.2f %9.2f  %% of a core, next 15 s\n", "", "", one.ui_percent, all.ui_percent);
  std::printf("  %-16s %8.2f %8.2f %9.2f  %% of a core, first 15 s\n", "web process CPU", empty.web_percent,
              one_first.web_percent, all_first.web_percent);
  std::printf("  %-16s %8s %8.2f %9.2f  %% of a core, next 15 s\n", "", "", one.web_percent, all.web_percent);
  std::printf("  %-16s %8.0f %8.0f %9.0f  MiB\n", "web process RSS", empty.web_rss_mib, one.web_rss_mib,
              all.web_rss_mib);
  std::printf("%d hidden views against one shown bee (next 15 s)\n", kHidden);
  std::printf("  added idle CPU:   %6.2f %% of a core in total  (goal < 1 %%)\n", added_cpu);
  std::printf("  web memory:       %6.2f MiB per hidden view  (goal < 1 MiB)\n", per_view_mib);
  if (elements_one.is_number_integer() && elements_all.is_number_integer()) {
    const int one_count = elements_one.get<int>();
    const int all_count = elements_all.get<int>();
    std::printf("  page elements:    %d -> %d, %.1f per hidden view\n", one_count, all_count,
                static_cast<double>(all_count - one_count) / kHidden);
  }
  std::printf("%d spawn_bee calls over POST /mcp (the first alone, then the rest one after the other)\n", kBees);
  std::printf("  total:            %6.2f s  (goal < 2 s); median %.1f ms, slowest %.1f ms per call\n", spawns_seconds,
              spawn_ms[spawn_ms.size() / 2], spawn_ms.back());
  std::printf("  against %d list_bees calls: %.2f s (ratio %.1f)\n", kBees, lists_seconds,
              spawns_seconds / lists_seconds);
  std::printf("  UI process CPU:   %6.1f ms per spawn\n", 1000 * spawns_ui_cpu / kBees);
  std::printf("  page mounted and attached every view %.1f s after the last spawn\n", mount_seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path program =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "marplune";
  std::error_code error;
  const auto absolute = std::filesystem::canonical(program, error);
  if (error) return fail("no program at " + program.string());
  return run(absolute);
}
