// An ordered stream of terminal output to one page object. Each message is one chunk of bytes;
// the page side receives it as a JSON array of byte values. A send fails once the page is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/app_error.hpp"

namespace marplune {

class Channel {
 public:
  virtual ~Channel() = default;
  // May block while the page falls behind; fails only when the receiving side has gone.
  virtual Result<void> send(std::span<const std::uint8_t> chunk) = 0;
};

using ChannelPtr = std::shared_ptr<Channel>;

}  // namespace marplune
