// Stand-ins for the services the queen's server needs but a headless run has no use for: events
// nobody receives, notifications nobody sees, and no settings file. For tests and benchmarks that
// run the real server over the real registry.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/event_sink.hpp"
#include "mcp_tools/desktop_notifier.hpp"
#include "mcp_tools/settings_document_reader.hpp"

namespace marplune::testing {

class SilentEvents final : public EventSink {
 protected:
  Result<void> deliver(std::string_view, std::string) override { return {}; }
};

class SilentNotifier final : public mcp_tools::DesktopNotifier {
 public:
  std::expected<void, std::string> show(const std::string&, const std::string&) override { return {}; }
};

class NoSettings final : public mcp_tools::SettingsDocumentReader {
 public:
  std::optional<std::string> read_settings_text() override { return std::nullopt; }
};

}  // namespace marplune::testing
