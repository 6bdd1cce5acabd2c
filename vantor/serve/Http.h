// Answers to the cockpit page's HTTP requests:
//
//   GET  /, /index.html, /cockpit.js ...   the page's own files (WebFiles)
//   GET  /api/state                          the newest state (JSON)
//   GET  /api/history                        the plot samples so far (JSON)
//   GET  /api/display/SLOT.png               the newest picture of a display
//   POST /api/command                        one command (JSON), answered once applied
//   GET  /ws                                 WebSocket: state pushed, commands and replies
//
// A request that is not understood gets an error status and a JSON body
// {"ok": false, "error": ...}; nothing reaches the world unless the command
// parsed. Requests from another site's page are refused (Origin must match
// Host), and so are host names other than the loopback ones while the server
// listens on loopback (a page that renamed itself to this address).
#pragma once

#include <boost/beast/http.hpp>
#include <functional>
#include <string>

#include "serve/Cockpit.h"

namespace vantor::serve {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Largest request body taken; a larger one gets 413.
inline constexpr std::size_t kMaxRequestBody = std::size_t{64} * 1024;

struct HttpPolicy {
    bool loopbackOnly = true;  // only loopback host names are answered
};

// Whether the request may act on this server at all: its Host and Origin.
// On refusal, why says so.
bool requestAllowed(const Request& request, const HttpPolicy& policy, std::string& why);

// Answers one request; send may be called later, from another thread (a
// command is answered once the world applied it).
void handleRequest(const Request& request, CommandSink& sink, const HttpPolicy& policy,
                   const std::function<void(Response)>& send);

// An error answer with a JSON body.
Response errorResponse(const Request& request, http::status status, const std::string& why);

// Reply to a command, as sent over HTTP and WebSocket.
std::string replyJson(const CommandReply& reply, const nlohmann::json& id = nullptr);

}  // namespace vantor::serve
