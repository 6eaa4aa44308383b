// Desktop notifications through the session's notification service (libnotify). Whether one is
// there is asked once; without one, the page is told notifications are not permitted.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace marplune::desktop {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual bool available() = 0;
  virtual std::expected<void, std::string> show(const std::string& title, const std::string& body) = 0;
};

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}
  ~LibnotifyNotifier() override;
  bool available() override;
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override;

 private:
  std::string app_name_;
  std::optional<bool> available_;
};

}  // namespace marplune::desktop
