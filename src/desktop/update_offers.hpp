// The updates a check has offered the page, each under the handle ("rid") the page passes back to
// install it. Install uses the manifest that was offered, never a newer one fetched in between, so
// the version the user agreed to is the version whose package is downloaded and verified.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "desktop/updater.hpp"

namespace marplune::desktop {

class UpdateOffers {
 public:
  // Any thread. The handle is new for every offer.
  std::uint32_t offer(UpdateManifest manifest) {
    std::lock_guard lock(mutex_);
    const std::uint32_t rid = next_rid_++;
    offers_.insert_or_assign(rid, std::move(manifest));
    return rid;
  }
  // Any thread. The offer stays, so a failed install may be tried again.
  std::optional<UpdateManifest> find(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto found = offers_.find(rid);
    if (found == offers_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, UpdateManifest> offers_;
};

}  // namespace marplune::desktop
