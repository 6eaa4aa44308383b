// Shows a desktop notification for the queen's `notify` tool. The desktop layer implements it;
// the tools only need to know whether showing worked and, if not, why.
#pragma once

#include <expected>
#include <string>

namespace marplune::mcp_tools {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // The error is the notification facility's own text.
  virtual std::expected<void, std::string> show(const std::string& title, const std::string& body) = 0;
};

}  // namespace marplune::mcp_tools
