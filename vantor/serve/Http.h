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
// was read. Before anything else a request must pass checkRequest:
//
// - Host names this server: a loopback address literal (127.0.0.0/8, ::1,
//   ::ffff:127.x), localhost, the address the connection came in on, or a
//   name given with --allow-host. A page of another name that was made to
//   resolve to this machine is refused.
// - Origin, when sent, is this server itself; Sec-Fetch-Site, when sent, is
//   same-origin or none. Another site's page cannot act, read or embed.
// - With an access token set (always when listening off loopback), the
//   token comes as the cookie the page gets, as `Authorization: Bearer`, or
//   as `?token=` (which sets the cookie).
//
// Every answer carries Cross-Origin-Resource-Policy: same-origin.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "serve/Cockpit.h"

namespace vantor::serve {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Largest request body taken; a larger one gets 413.
inline constexpr std::size_t kMaxRequestBody = std::size_t{64} * 1024;
// Largest request header (and chunked trailer); a larger one gets 431.
inline constexpr std::size_t kMaxRequestHeader = std::size_t{8} * 1024;

struct HttpPolicy {
    std::vector<std::string> allowedHosts;  // host names beside the loopback ones, lower case
    std::string token;                      // the access token asked for; empty: none
    std::string tokenCookie = "vantor-token";
};

struct Verdict {
    bool allowed = true;
    http::status status = http::status::ok;  // 401 or 403 when refused
    std::string why;
    bool setCookie = false;  // the token came in the query: give the page its cookie
};

// Whether the request may act on this server at all (above). localAddress:
// the address the connection came in on, when there is one.
Verdict checkRequest(const Request& request, const HttpPolicy& policy,
                     const std::optional<boost::asio::ip::address>& localAddress = std::nullopt);

// 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104.
bool isLoopback(const boost::asio::ip::address& address);

// Whether a name may be given to --allow-host: a host name (letters, digits,
// '-' and '.') or an address literal, IPv6 in brackets or bare.
bool isValidHostName(const std::string& name);

// Answers one request that passed checkRequest; send may be called later,
// from another thread (a command is answered once the world applied it).
void handleRequest(const Request& request, CommandSink& sink, const std::function<void(Response)>& send);

// checkRequest, then handleRequest; the page's cookie is set on the answer
// when the token came in the query.
void answerRequest(const Request& request, CommandSink& sink, const HttpPolicy& policy,
                   const std::optional<boost::asio::ip::address>& localAddress,
                   const std::function<void(Response)>& send);

// An error answer with a JSON body; keepAlive false closes the connection after it.
Response errorResponse(http::status status, const std::string& why, unsigned version = 11, bool keepAlive = true);
Response errorResponse(const Request& request, http::status status, const std::string& why);

// Reply to a command, as sent over HTTP and WebSocket.
std::string replyJson(const CommandReply& reply, const nlohmann::json& id = nullptr);

}  // namespace vantor::serve
