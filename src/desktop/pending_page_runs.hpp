// The page runs (scripts and function calls) whose end the core still waits for, each with what
// runs once it has ended. A page whose web process ends answers none of them, so that end settles
// them all at once: a channel batch counted in flight would otherwise hold its senders for good.
// Main loop only; holds no GObject.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace marplune::desktop {

class PendingPageRuns {
 public:
  // A run is under way; the number names it in `finish`.
  std::uint64_t start(std::function<void()> done) {
    const std::uint64_t id = next_id_++;
    runs_.emplace(id, std::move(done));
    return id;
  }
  // The page ended the run: what was to run then, or nothing when the page's end settled it already.
  std::function<void()> finish(std::uint64_t id) {
    const auto found = runs_.find(id);
    if (found == runs_.end()) return nullptr;
    std::function<void()> done = std::move(found->second);
    runs_.erase(found);
    return done;
  }
  // The page is gone: every run still open, to settle now; their late ends find nothing.
  std::vector<std::function<void()>> abandon_all() {
    std::vector<std::function<void()>> open;
    open.reserve(runs_.size());
    for (auto& [id, done] : runs_) open.push_back(std::move(done));
    runs_.clear();
    return open;
  }
  std::size_t size() const { return runs_.size(); }

 private:
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::uint64_t, std::function<void()>> runs_;
};

}  // namespace marplune::desktop
