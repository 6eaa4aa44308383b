// Time as the core sees it, injectable so every timer and sleep can be driven by tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace marplune {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t wall_millis() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  std::int64_t wall_millis() const override;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class ThreadSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace marplune
