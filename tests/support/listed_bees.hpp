// A stand-in for the registry that lists what a test (or benchmark) puts in it; every per-bee
// operation finds nothing. Safe to use from background threads.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "process_manager/bee_operations.hpp"

namespace marplune::testing {

// Keeps two independent lists under one mutex, the bees and the running pids, each replaced whole
// by its setter and handed out as a copy. Setting one leaves the other as it was, so a test that
// needs the two to agree has to set both.
class ListedBees final : public process_manager::BeeOperations {
 public:
  ListedBees() = default;
  explicit ListedBees(std::vector<process_manager::BeeInfo> bees) : bees_(std::move(bees)) {}
  // Fills only the pids; list() stays empty until set_bees() is called, just as the constructor
  // above leaves running_pids() empty.
  explicit ListedBees(std::unordered_map<std::string, std::uint32_t> running) : running_(std::move(running)) {}

  void set_bees(std::vector<process_manager::BeeInfo> bees) {
    std::lock_guard lock(mutex_);
    bees_ = std::move(bees);
  }
  void set_running(std::unordered_map<std::string, std::uint32_t> running) {
    std::lock_guard lock(mutex_);
    running_ = std::move(running);
  }

  std::vector<process_manager::BeeInfo> list() const override {
    // The copy is made while the lock is held, so a caller can walk its result while another
    // thread replaces the list.
    std::lock_guard lock(mutex_);
    return bees_;
  }
  std::unordered_map<std::string, std::uint32_t> running_pids() const override {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // Fails even for an id that list() returns, since the lists are not consulted here.
  Result<process_manager::BeeInfo> get_info(const std::string& id) const override {
    return fail(AppError::process_not_found(id));
  }
  Result<std::string> read_output(const std::string& id, std::optional<std::size_t>) const override {
    return fail(AppError::process_not_found(id));
  }
  Result<void> write(const std::string& id, std::string_view) override { return fail(AppError::process_not_found(id)); }
  Result<process_manager::BeeInfo> spawn_without_channel(const std::string& id, const std::string&,
                                                         const project::BeeConfig&) override {
    return fail(AppError::process_not_found(id));
  }
  // Leaves both lists alone: a bee removed here still shows up in list() and running_pids().
  void remove_and_kill(const std::string&) override {}

 private:
  mutable std::mutex mutex_;
  std::vector<process_manager::BeeInfo> bees_;
  std::unordered_map<std::string, std::uint32_t> running_;
};

}  // namespace marplune::testing
