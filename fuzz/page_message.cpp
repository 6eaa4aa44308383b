// One message as the page posts it: the call's envelope, any channel reference among its
// arguments, and the reply texts built from what it carried.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/page_bridge.hpp"

using namespace marplune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto incoming = desktop::parse_page_message(text);
  if (!incoming) {
    desktop::reply_envelope(std::unexpected(incoming.error().reason));
    return 0;
  }
  if (const auto& arguments = incoming->call.arguments; arguments && arguments->is_object()) {
    for (const auto& value : *arguments) desktop::parse_channel_reference(value);
  }
  desktop::reply_envelope(to_compact(incoming->call.arguments.value_or(Json())));
  desktop::is_app_origin_uri(incoming->token);
  desktop::origin_of_url(incoming->token);
  return 0;
}
