// What a large project file and a large bee environment cost, against the way they were built
// before, measured in the same run:
//  - project file: QuabConfig::load_file of a quab.yml of 60,000 bees (and of 30,000, to show the
//    growth) and its written form, the reply the page gets; against the same load with the written
//    form built the former way, each bee added to the ordered object by name (a look-up among all
//    earlier bees). Goal: no step that grows with the square of the bees (twice the bees cost about
//    twice, a little more as the data outgrows the caches; the former way four times), and a load
//    of 60,000 well under a second.
//  - environment: build_environment of a bee with 10,000 variables of its own (and 5,000) over
//    this program's environment, against the former layering, which passed over the whole
//    environment once per variable set; then a real spawn_pty of such a bee until its first byte,
//    against one of a bee with none. Goal: no pass over the environment per variable (the tree's
//    look-ups and the caches make twice the variables cost somewhat more than twice, the former
//    way about eight times), and a spawn in tens of milliseconds, not seconds.
// Medians of 5 runs each, alternated. Run: build/bench/large_project_files [scratch folder]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "platform/program_environment.hpp"
#include "project/bee_config.hpp"
#include "pty_bridge/shell_rules.hpp"
#include "pty_bridge/spawn_pty.hpp"

namespace {

using namespace marplune;
using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;

double median_seconds(const std::function<void()>& run) {
  std::vector<double> seconds;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::ranges::sort(seconds);
  return seconds[kRuns / 2];
}

std::filesystem::path write_project(const std::filesystem::path& folder, int bees) {
  const auto file = folder / ("quab-" + std::to_string(bees) + ".yml");
  std::ofstream out(file);
  out << "name: large\nbees:\n";
  for (int i = 0; i < bees; ++i) {
    out << "  bee-" << i << ":\n    command: npm run task-" << i << "\n    auto_start: false\n    env: {PORT: '"
        << 3000 + i % 1000 << "'}\n";
  }
  return file;
}

// The written form as it was built before: each member set by name on the ordered object.
OrderedJson former_written_form(const project::QuabConfig& config) {
  OrderedJson bees = OrderedJson::object();
  for (const auto& [name, bee] : config.bees) bees[name] = project::to_ordered_json(bee);
  OrderedJson object = OrderedJson::object();
  object["name"] = config.name;
  object["bees"] = std::move(bees);
  return object;
}

double load_seconds(const std::filesystem::path& file, bool former) {
  return median_seconds([&] {
    auto config = project::QuabConfig::load_file(file);
    if (!config) std::abort();
    const std::string reply = to_compact(former ? former_written_form(*config) : project::to_ordered_json(*config));
    if (reply.empty()) std::abort();
  });
}

// The former layering: every variable set removed each same-named one in a pass over all of them.
pty_bridge::Environment former_layering(const pty_bridge::Environment& program, const pty_bridge::Environment& bee) {
  pty_bridge::Environment result = program;
  for (const auto& [name, value] : bee) {
    std::erase_if(result, [&](const auto& variable) { return variable.first == name; });
    result.insert_or_assign(name, value);
  }
  return result;
}

pty_bridge::Environment bee_variables(int count) {
  pty_bridge::Environment variables;
  for (int i = 0; i < count; ++i) variables["BEE_VARIABLE_" + std::to_string(i)] = "value-" + std::to_string(i);
  return variables;
}

double spawn_seconds(const pty_bridge::Environment& variables) {
  return median_seconds([&] {
    pty_bridge::SpawnRequest request{.command = "printf x",
                                     .working_dir = std::nullopt,
                                     .bee_environment = variables,
                                     .size = {.columns = 80, .rows = 24},
                                     .interactive = false,
                                     .cgroup = nullptr};
    auto spawned = pty_bridge::spawn_pty(request, {});
    if (!spawned) std::abort();
    auto reader = spawned->master.reader();
    std::uint8_t byte = 0;
    if (!reader.read(std::span(&byte, 1))) std::abort();
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path scratch = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "marplune-bench";
  std::filesystem::create_directories(scratch);

  std::printf("project file load and written form (median of %d)\n", kRuns);
  double now_60k = 0;
  double now_30k = 0;
  for (const int bees : {30000, 60000}) {
    const auto file = write_project(scratch, bees);
    const double former = load_seconds(file, true);
    const double now = load_seconds(file, false);
    (bees == 60000 ? now_60k : now_30k) = now;
    std::printf("  %6d bees: %8.3f s, former %8.3f s, ratio former/now %6.1f\n", bees, now, former, former / now);
    std::filesystem::remove(file);
  }
  std::printf("  growth 30,000 -> 60,000 bees: %.2f (2 is linear, 4 quadratic)\n", now_60k / now_30k);

  std::printf("environment of a bee's own variables (median of %d)\n", kRuns);
  const pty_bridge::PosixShellRules rules;
  const auto program = platform::program_environment();
  double merge_5k = 0;
  double merge_10k = 0;
  for (const int count : {5000, 10000}) {
    const auto variables = bee_variables(count);
    const double now = median_seconds([&] { (void)pty_bridge::build_environment(rules, program, {}, variables); });
    const double former = median_seconds([&] { (void)former_layering(program, variables); });
    (count == 10000 ? merge_10k : merge_5k) = now;
    std::printf("  %6d variables: %8.4f s, former %8.4f s, ratio former/now %6.1f\n", count, now, former, former / now);
  }
  std::printf("  growth 5,000 -> 10,000 variables: %.2f (2 is linear, 4 quadratic)\n", merge_10k / merge_5k);
  const double plain = spawn_seconds({});
  const double large = spawn_seconds(bee_variables(10000));
  std::printf("  spawn to first byte: %.4f s with 10,000 variables, %.4f s with none, ratio %.1f\n", large, plain,
              large / plain);
  return 0;
}
