// The wire between the page and the core, as text: the script injected into the page's top frame
// (window.__MARPLUNE__), the shape of a page call and of its reply, the page functions that hand
// over answers, events and channel batches, and the page's channel references. The backends move
// these texts; the rules live here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_fwd.hpp"
#include "desktop/host.hpp"

namespace marplune::desktop {

// The custom scheme and host that serve the embedded page; the app's own origin.
inline constexpr std::string_view kAppScheme = "marplune";
inline constexpr std::string_view kAppOrigin = "marplune://localhost";
// The script-message handler the page posts calls to.
inline constexpr std::string_view kMessageHandlerName = "marplune";

// Whether `uri` lies in `origin` ("scheme://host[:port]"), not merely begins with its text.
bool is_origin_uri(std::string_view origin, std::string_view uri);
bool is_app_origin_uri(std::string_view uri);
// "scheme://host[:port]" of an absolute URL; empty when it has no "//" authority.
std::string origin_of_url(std::string_view url);

// Injected at document start into the top frame of app-origin pages only. It alone knows `token`,
// which every call must carry: a frame that did not get the script cannot make calls.
std::string bootstrap_script(std::string_view token);

struct IncomingCall {
  std::string token;
  std::string call_key;  // the page's name for this call, which its answer carries back
  PageCall call;
};

// A message that is not a call; `call_key` is empty when the message did not even name one, so
// that no answer can reach it.
struct UnreadableCall {
  std::string reason;
  std::string call_key;
};

// {"token": text, "call": text, "cmd": text, "args": object} or, for a byte payload,
// {"token", "call", "cmd", "bytes": [..]}. Byte-list arguments may come apart from the others, as
// "byteArgs": {key: Base64 text}; each becomes a binary member of the arguments.
std::expected<IncomingCall, UnreadableCall> parse_page_message(std::string_view json_text);

// The text of an answer: {"ok": value} or {"err": text}; the page parses it and its invoke
// resolves with the value or rejects with the bare text.
std::string reply_envelope(const CallResult& result);

// The body of the page function that hands one answer over. It runs with the arguments `token`,
// `call` (a call key) and `reply` (the envelope's text), and returns whether a call of the page's
// current document took the answer. Every argument travels as a value, never as script text, so
// neither the answer's size nor its content changes what the script does.
inline constexpr std::string_view kSettleFunctionBody =
    "return !!window.__MARPLUNE__ && window.__MARPLUNE__.settle(token, call, reply);";

// The body of the page function that hands one batch of channel messages over. It runs with the
// argument `batch`, the JSON text of [[channel id, running index, "Base64 bytes"], ...], which the
// bridge parses: as a value, the bytes' text never passes through the page's script parser. The
// bridge hands the batch on in a later task; the function's promise resolves once it has.
inline constexpr std::string_view kChannelFunctionBody =
    "return window.__MARPLUNE__ ? window.__MARPLUNE__.channelText(batch) : null;";

// The body of the page function that hands one event over. It runs with the arguments `name` and
// `payload`, the JSON text of the event's payload, which the bridge parses: as values, neither
// passes through the page's script parser, whatever the payload holds.
inline constexpr std::string_view kEventFunctionBody =
    "if (window.__MARPLUNE__) window.__MARPLUNE__.eventText(name, payload);";

// "__CHANNEL__:<id>" as the page passes a channel object.
std::optional<std::uint64_t> parse_channel_reference(const Json& value);

}  // namespace marplune::desktop
