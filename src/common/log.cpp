/*
 * Keeps one process-wide table of loggers by name and one list of sinks, both under one mutex. A
 * new logger copies the list as it stands; adding or removing a sink then edits the list and every
 * logger already made, so both stay in step.
 */
#include "common/log.hpp"

#include <spdlog/sinks/sink.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace marplune::log {
namespace {

struct Loggers {
  std::mutex mutex;
  // std::less<> lets find compare a string_view directly, without building a std::string for each
  // lookup.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> by_target;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks;
};

// The logging facade is process-wide by nature, like the C library's stderr.
Loggers& loggers() {
  static Loggers instance;
  return instance;
}

}  // namespace

std::shared_ptr<spdlog::logger> target(std::string_view name) {
  auto& all = loggers();
  std::lock_guard lock(all.mutex);
  if (auto found = all.by_target.find(name); found != all.by_target.end()) return found->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(name), all.sinks.begin(), all.sinks.end());
  logger->set_level(spdlog::level::info);
  all.by_target.emplace(std::string(name), logger);
  return logger;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  auto& all = loggers();
  std::lock_guard lock(all.mutex);
  all.sinks.push_back(sink);
  for (auto& [name, logger] : all.by_target) logger->sinks().push_back(sink);
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  auto& all = loggers();
  std::lock_guard lock(all.mutex);
  // Matches by pointer: a sink added twice loses both entries, an unknown one changes nothing.
  std::erase(all.sinks, sink);
  for (auto& [name, logger] : all.by_target) std::erase(logger->sinks(), sink);
}

}  // namespace marplune::log
