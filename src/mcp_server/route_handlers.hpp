// What the JSON routes do once their body has passed the checks: the plain POST transport, the
// SSE transport's message post, and the two hook calls. Pure over their inputs apart from the
// tools they run, the events they emit and the session they queue a reply to.
#pragma once

#include "common/event_sink.hpp"
#include "common/json_fwd.hpp"
#include "mcp_server/http_routes.hpp"
#include "mcp_server/session_table.hpp"
#include "mcp_tools/tool_services.hpp"

namespace marplune::mcp_server {

// 200 with the reply, or 202 with "{}" when the message has none; always JSON.
HttpReply mcp_post_handler(mcp_tools::ToolServices& services, const Json& message);

// 400 without "sessionId"; 404 (and nothing run) for a session that is not open; else the
// message is handled, its reply queued to the session, and the answer is 202.
HttpReply message_handler(mcp_tools::ToolServices& services, const SessionTable& sessions, const QueryParameters& query,
                          const Json& message);

HttpReply notify_hook_handler(EventSink& events, const Json& body);
HttpReply rename_hook_handler(EventSink& events, const Json& body);

}  // namespace marplune::mcp_server
