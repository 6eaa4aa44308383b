// Diagnostic messages by target ("marplune_lib::commands" and the rest). Silent by default: a
// target's logger has no sink until one is added, so nothing is printed unless someone asks.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace marplune::log {

inline constexpr std::string_view kCommands = "marplune_lib::commands";
inline constexpr std::string_view kMcpServer = "marplune_lib::mcp_server";
inline constexpr std::string_view kMcpTools = "marplune_lib::mcp_tools";
inline constexpr std::string_view kFileWatcher = "marplune_lib::file_watcher";

// The logger of one target; created on first use, shared afterwards.
std::shared_ptr<spdlog::logger> target(std::string_view name);

// Adds a sink to every target's logger, those created later included.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

inline void info(std::string_view name, std::string_view message) { target(name)->info(message); }
inline void warn(std::string_view name, std::string_view message) { target(name)->warn(message); }
inline void error(std::string_view name, std::string_view message) { target(name)->error(message); }

}  // namespace marplune::log
