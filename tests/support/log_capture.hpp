// Collects every log line of every target for the scope of one test.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.hpp"

namespace marplune::testing {

struct LogLine {
  spdlog::level::level_enum level;
  std::string target, text;
  bool operator==(const LogLine&) const = default;
};

// Registers its sink on construction and takes it out on destruction, so lines logged outside that
// span are not kept. Copying is deleted because a copy would share the sink, and the first of the
// two to go would unregister it for both.
class LogCapture {
 public:
  LogCapture() { log::add_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { log::remove_sink(sink_); }
  std::vector<LogLine> lines() const { return sink_->lines(); }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    // Locks the mutex of base_sink, which is also held around sink_it_(), so the copy never meets
    // a line being added.
    std::vector<LogLine> lines() {
      std::lock_guard lock(mutex_);
      return lines_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
      // The message only views the logger's memory, so name and text are copied into strings of
      // their own. The payload is the bare text, without the time or level a pattern would add.
      lines_.push_back({message.level, std::string(message.logger_name.begin(), message.logger_name.end()),
                        std::string(message.payload.begin(), message.payload.end())});
    }
    void flush_() override {}

   private:
    std::vector<LogLine> lines_;
  };
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

}  // namespace marplune::testing
