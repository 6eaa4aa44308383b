/*
 * Guesses start commands for a project folder from the marker files in it. read_stack_markers does
 * the disk work and fills a StackMarkers; propose_bees turns that into bees without touching the
 * disk, and detect_project_stack joins them with the folder's name. The command registered here
 * replies with the result as JSON.
 */
#include "commands/project_files/stack_detection.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "commands/project_files/project_file_paths.hpp"
#include "common/file_io.hpp"
#include "common/owned_file_read.hpp"

namespace marplune::commands {
namespace {

// A marker counts when its metadata can be read: a folder of that name counts too.
bool marker_exists(const std::filesystem::path& dir, const char* name) {
  struct stat entry {};
  return ::stat((dir / name).c_str(), &entry) == 0;
}

// The npm proposals: Dev for a "dev" script, else Start for "start"; Watch for "watch" besides.
std::vector<DetectedBee> npm_proposals(const std::string& package_json) {
  auto parsed = parse_json(package_json);
  // Text that is not JSON, or whose top level is not an object, proposes nothing, just as a
  // package without scripts does.
  if (!parsed || !parsed->is_object()) return {};
  const auto scripts = parsed->find("scripts");
  if (scripts == parsed->end() || !scripts->is_object()) return {};
  std::vector<DetectedBee> bees;
  // Just the key counts, not its value: "start" and "watch" give Start and Watch, while "dev" and
  // "start" give Dev alone.
  if (scripts->contains("dev")) bees.push_back({"Dev", "npm run dev"});
  else if (scripts->contains("start")) bees.push_back({"Start", "npm start"});
  if (scripts->contains("watch")) bees.push_back({"Watch", "npm run watch"});
  return bees;
}

}  // namespace

StackMarkers read_stack_markers(const std::string& dir) {
  const std::filesystem::path folder(dir);
  StackMarkers markers;
  if (marker_exists(folder, "package.json")) {
    // A failed read leaves package_json unset, so the rules go on as if the file were absent.
    if (auto text = read_owned_utf8_file(folder / "package.json", kPackageJsonLimit))
      markers.package_json = std::move(*text);
  }
  markers.composer_json = marker_exists(folder, "composer.json");
  markers.artisan = marker_exists(folder, "artisan");
  markers.cargo_toml = marker_exists(folder, "Cargo.toml");
  markers.go_mod = marker_exists(folder, "go.mod");
  markers.manage_py = marker_exists(folder, "manage.py");
  markers.requirements_txt = marker_exists(folder, "requirements.txt");
  markers.pyproject_toml = marker_exists(folder, "pyproject.toml");
  markers.gemfile = marker_exists(folder, "Gemfile");
  markers.bin_rails = marker_exists(folder, "bin/rails");
  markers.docker_compose_yml = marker_exists(folder, "docker-compose.yml");
  markers.compose_yml = marker_exists(folder, "compose.yml");
  return markers;
}

// Each bees.empty() test looks at what the rules above it proposed, so moving a rule changes
// results. A "dev" script beside Cargo.toml gives npm run dev alone, but a package.json without
// scripts leaves the list empty and cargo watch is proposed.
std::vector<DetectedBee> propose_bees(const StackMarkers& markers) {
  std::vector<DetectedBee> bees;
  if (markers.package_json) {
    for (auto& bee : npm_proposals(*markers.package_json)) bees.push_back(std::move(bee));
  }
  if (markers.composer_json) {
    bees.push_back(markers.artisan ? DetectedBee{"Dev", "composer run dev"}
                                   : DetectedBee{"Server", "php -S localhost:8000 -t public"});
  }
  if (markers.cargo_toml && bees.empty()) bees.push_back({"Dev", "cargo watch -x run"});
  if (markers.go_mod && bees.empty()) bees.push_back({"Dev", "go run ."});
  // manage.py adds its server whatever came before; the plain Python guess needs an empty list, so
  // go.mod with requirements.txt gives only "go run .".
  if (markers.manage_py) bees.push_back({"Server", "python manage.py runserver"});
  else if ((markers.requirements_txt || markers.pyproject_toml) && bees.empty())
    bees.push_back({"Dev", "python app.py"});
  if (markers.gemfile && markers.bin_rails) bees.push_back({"Server", "bin/rails server"});
  if (markers.docker_compose_yml || markers.compose_yml) bees.push_back({"Docker", "docker compose up"});
  return bees;
}

DetectedStack detect_project_stack(const std::string& dir) {
  // "/srv/shop/" is named "shop"; "/" and a path ending in ".." have no last name and become
  // "project".
  const auto name = last_component(dir);
  return DetectedStack{name ? lossy_utf8(*name) : std::string("project"), propose_bees(read_stack_markers(dir))};
}

OrderedJson to_ordered_json(const DetectedStack& stack) {
  // Starting from an array keeps a folder with no proposals at [] instead of null.
  OrderedJson bees = OrderedJson::array();
  for (const DetectedBee& bee : stack.bees) {
    bees.push_back(OrderedJson{{"name", bee.name}, {"command", bee.command}, {"type", bee.type}});
  }
  return OrderedJson{{"name", stack.name}, {"bees", std::move(bees)}};
}

void register_stack_commands(CommandTable& table) {
  table.add("detect_project_stack", {"dir"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto dir = args.text("dir");
    if (!dir) return std::unexpected(dir.error());
    return reply_json(to_ordered_json(detect_project_stack(*dir)));
  });
}

}  // namespace marplune::commands
