// Events from the core to the page: a name and a compact JSON payload. Any thread may emit.
// Emission failures are the emitter's to ignore; names outside letters, digits and "-/:_" are
// refused before they reach the page.
#pragma once

#include <string>
#include <string_view>

#include "common/app_error.hpp"
#include "common/json_fwd.hpp"

namespace marplune {

bool is_valid_event_name(std::string_view name);

class EventSink {
 public:
  virtual ~EventSink() = default;

  Result<void> emit(std::string_view name, const Json& payload) { return emit_text(name, to_compact(payload)); }
  Result<void> emit(std::string_view name, const OrderedJson& payload) { return emit_text(name, to_compact(payload)); }
  // `payload_json` is already compact JSON text.
  Result<void> emit_text(std::string_view name, std::string payload_json);

 protected:
  virtual Result<void> deliver(std::string_view name, std::string payload_json) = 0;
};

// A sink that goes nowhere, for parts started without a page.
class NullEventSink final : public EventSink {
 protected:
  Result<void> deliver(std::string_view, std::string) override { return {}; }
};

}  // namespace marplune
