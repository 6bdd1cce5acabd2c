/*
 * Turns one parsed HTTP request into one response passed to a send callback. answerRequest is the
 * guarded way in: checkRequest judges the host, the page of origin and the access token, and only
 * an allowed request goes on to handleRequest, which picks the answer by path. State, history,
 * pictures and files are answered at once, while a command is handed to the sink and answered from
 * its callback. The code keeps no state of its own between requests; policy, sink and local
 * address come in with each call.
 */
#include "serve/Http.h"

#include <algorithm>
#include <cctype>

#include "serve/AccessToken.h"
#include "serve/ActionJson.h"
#include "serve/WebFiles.h"

namespace vantor::serve {

namespace {

using nlohmann::json;
namespace ip = boost::asio::ip;

// Lets Beast's string type be used with the std::string_view helpers. It copies nothing, so the
// result lasts only as long as the request it points into.
std::string_view view(boost::beast::string_view s) { return {s.data(), s.size()}; }

// Takes version and keep-alive as plain values rather than a request, so that an answer can still
// be built when the request is gone, as the command callback needs.
Response make(unsigned version, bool keepAlive, http::status status, std::string_view mime, std::string body) {
    Response r{status, version};
    r.set(http::field::server, "vantor");
    r.set(http::field::content_type, std::string(mime));
    r.set(http::field::cache_control, "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    // Nothing of this server is shown, framed or read inside another site's page.
    r.set("Cross-Origin-Resource-Policy", "same-origin");
    r.set("X-Frame-Options", "DENY");
    r.set("Content-Security-Policy", "frame-ancestors 'none'");
    r.keep_alive(keepAlive);
    r.body() = std::move(body);
    // Derives the Content-Length from the body, so it must come after the body is set.
    r.prepare_payload();
    return r;
}

Response make(const Request& request, http::status status, std::string_view mime, std::string body) {
    return make(request.version(), request.keep_alive(), status, mime, std::move(body));
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 0x7F can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// An IPv4 address mapped into IPv6 as the IPv4 address; others unchanged.
ip::address unmapped(const ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
    return a;
}

// The host of a Host header: a name, or an address literal. Empty name when
// the value is not "host[:port]" ("[v6][:port]" for IPv6).
struct HostOfRequest {
    std::string name;  // lower case; an IPv6 literal without its brackets
    std::optional<ip::address> literal;
};

// An empty string passes, so "localhost:" is read as localhost. The limit is five digits; the
// number itself is not compared with 65535.
bool isPort(std::string_view s) {
    return s.size() <= 5 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Splits off the port and tries the rest as an address before trying it as a name. "[::1]:8080"
// gives name "::1" with a literal, "localhost:8080" gives a name alone. Every form that is not
// understood returns an empty name, which checkRequest answers with 400.
HostOfRequest parseHost(std::string_view value) {
    const std::string h = lower(value);
    HostOfRequest out;
    boost::system::error_code ec;
    if (!h.empty() && h.front() == '[') {
        const auto close = h.find(']');
        if (close == std::string::npos) return {};
        const std::string after = h.substr(close + 1);
        // After the bracket may come nothing or a colon with a port. "[::1]x" is refused here.
        if (!after.empty() && (after.front() != ':' || !isPort(std::string_view(after).substr(1)))) return {};
        out.name = h.substr(1, close - 1);
        const auto v6 = ip::make_address_v6(out.name, ec);
        if (ec) return {};
        out.literal = ip::address(v6);
        return out;
    }
    // The first colon ends the host, so an IPv6 address without brackets fails: for "::1" the
    // supposed port is ":1", which is not all digits.
    const auto colon = h.find(':');
    if (colon != std::string::npos && !isPort(std::string_view(h).substr(colon + 1))) return {};
    out.name = h.substr(0, colon);
    const auto v4 = ip::make_address_v4(out.name, ec);  // dotted quads only: "127.evil.example" is a name
    if (!ec)
        out.literal = ip::address(v4);
    else if (!isValidHostName(out.name))
        return {};
    return out;
}

// A literal is compared as an address and a name as text. An address therefore matches in any
// spelling, while a name must equal an entry exactly, which relies on both sides being in lower
// case.
bool hostAllowed(const HostOfRequest& host, const HttpPolicy& policy, const std::optional<ip::address>& local) {
    if (host.literal) {
        const ip::address a = unmapped(*host.literal);
        if (isLoopback(a) || (local && unmapped(*local) == a)) return true;
        boost::system::error_code ec;
        for (const auto& allowed : policy.allowedHosts) {
            // An allowed entry may be a bracketed IPv6 address, but the address parser wants it
            // bare: "[fe80::1]" becomes "fe80::1". Entries that are host names fail to parse and
            // are passed over.
            const std::string bare =
                allowed.size() > 2 && allowed.front() == '[' ? allowed.substr(1, allowed.size() - 2) : allowed;
            const auto named = ip::make_address(bare, ec);
            if (!ec && unmapped(named) == a) return true;
        }
        return false;
    }
    if (host.name == "localhost") return true;
    return std::find(policy.allowedHosts.begin(), policy.allowedHosts.end(), host.name) != policy.allowedHosts.end();
}

// The value of `name` in the target's query, when it is there.
std::optional<std::string_view> queryValue(std::string_view target, std::string_view name) {
    // Walks the pairs between '&' and returns the first match. For "/?a=1&token=xyz" and "token",
    // the pair "a=1" is skipped and "xyz" returned. A pair without '=' is ignored, nothing is
    // percent-decoded, and the result points into the target.
    const auto q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return std::nullopt;
}

// The value of cookie `name` in the request's Cookie headers.
std::optional<std::string_view> cookieValue(const Request& request, std::string_view name) {
    // A request may carry several Cookie fields, so all of them are searched until the name is
    // found. The loop below also drops the spaces that follow each ';', or only the first cookie
    // of a field would match by name.
    const auto [first, last] = request.equal_range(http::field::cookie);
    for (auto field = first; field != last; ++field) {
        std::string_view rest = view(field->value());
        while (!rest.empty()) {
            const auto semi = rest.find(';');
            std::string_view pair = rest.substr(0, semi);
            while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
            const auto eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
            if (semi == std::string_view::npos) break;
            rest = rest.substr(semi + 1);
        }
    }
    return std::nullopt;
}

Verdict refuse(http::status status, std::string why) { return {false, status, std::move(why), false}; }

// The path without its query; empty when the target is not a plain path.
std::string pathOf(std::string_view target) {
    const auto query = target.find('?');
    std::string path(target.substr(0, query));
    if (path.empty() || path.front() != '/') return {};
    return path;
}

// Refusing '%' means the path needs no decoding: what is checked here is exactly what is later
// compared and looked up. The last test leaves the printable ASCII characters 0x21 to 0x7E, so no
// spaces or control characters.
bool pathIsSafe(const std::string& path) {
    if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
        path.find('%') != std::string::npos || path.find("//") != std::string::npos)
        return false;
    return std::all_of(path.begin(), path.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

bool isLoopback(const ip::address& address) {
    const ip::address a = unmapped(address);
    if (a.is_v4()) return a.to_v4().to_bytes()[0] == 127;
    return a.to_v6().is_loopback();
}

bool isValidHostName(const std::string& name) {
    boost::system::error_code ec;
    // Brackets are taken off only for the address attempt; the name rules below see the text as
    // given, so a bracketed text that is no address is rejected.
    const std::string bare =
        name.size() > 2 && name.front() == '[' && name.back() == ']' ? name.substr(1, name.size() - 2) : name;
    ip::make_address(bare, ec);
    if (!ec) return true;
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

Response errorResponse(http::status status, const std::string& why, unsigned version, bool keepAlive) {
    // The message can repeat bytes from the request, such as its host. With the replace handler
    // invalid UTF-8 becomes a replacement character, where the default handler would throw.
    return make(version, keepAlive, status, "application/json",
                json{{"ok", false}, {"error", why}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

Response errorResponse(const Request& request, http::status status, const std::string& why) {
    return errorResponse(status, why, request.version(), request.keep_alive());
}

std::string replyJson(const CommandReply& reply, const nlohmann::json& id) {
    json j = {{"type", "reply"}, {"ok", reply.ok}};
    if (!reply.message.empty()) j[reply.ok ? "message" : "error"] = reply.message;
    if (!id.is_null()) j["id"] = id;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Verdict checkRequest(const Request& request, const HttpPolicy& policy, const std::optional<ip::address>& localAddress) {
    const auto hostField = request.find(http::field::host);
    if (hostField == request.end() || hostField->value().empty())
        return refuse(http::status::bad_request, "the request names no host");
    const std::string hostValue = lower(view(hostField->value()));
    const HostOfRequest host = parseHost(hostValue);
    if (host.name.empty()) return refuse(http::status::bad_request, "the host \"" + hostValue + "\" is not understood");
    if (!hostAllowed(host, policy, localAddress))
        return refuse(http::status::forbidden, "host \"" + hostValue + "\" is not served (see --allow-host)");
    if (const auto origin = request.find(http::field::origin); origin != request.end()) {
        if (lower(view(origin->value())) != "http://" + hostValue)
            return refuse(http::status::forbidden, "requests from another site's page are refused");
    }
    if (const auto site = request.find("Sec-Fetch-Site"); site != request.end()) {
        const std::string s = lower(view(site->value()));
        if (s != "same-origin" && s != "none")
            return refuse(http::status::forbidden, "requests from another site's page are refused");
    }
    Verdict verdict;
    if (policy.token.empty()) return verdict;
    // Two flags, because a valid token from any source admits the request, while the cookie flag
    // alone decides whether the page still needs its cookie.
    bool cookie = false, given = false;
    if (const auto auth = request.find(http::field::authorization); auth != request.end()) {
        const std::string_view value = view(auth->value());
        constexpr std::string_view bearer = "Bearer ";
        given = value.substr(0, bearer.size()) == bearer && sameSecret(value.substr(bearer.size()), policy.token);
    }
    if (const auto c = cookieValue(request, policy.tokenCookie)) {
        cookie = sameSecret(*c, policy.token);
        given = given || cookie;
    }
    // Looked at even when the token was already given another way. A wrong token in the query does
    // not undo a valid cookie or header.
    if (const auto q = queryValue(view(request.target()), "token"); q && sameSecret(*q, policy.token)) {
        given = true;
        verdict.setCookie = !cookie;
    }
    if (!given)
        return refuse(http::status::unauthorized,
                      "this cockpit asks for its access token: open the address `vantor serve` printed at its start");
    return verdict;
}

void answerRequest(const Request& request, CommandSink& sink, const HttpPolicy& policy,
                   const std::optional<ip::address>& localAddress, const std::function<void(Response)>& send) {
    const Verdict verdict = checkRequest(request, policy, localAddress);
    if (!verdict.allowed) return send(errorResponse(request, verdict.status, verdict.why));
    if (!verdict.setCookie) return handleRequest(request, sink, send);
    const std::string cookie = policy.tokenCookie + "=" + policy.token + "; Path=/; HttpOnly; SameSite=Strict";
    // The callback holds copies of send and the cookie text, since it may run after this function
    // has returned. It sets the cookie on whatever handleRequest answers, errors included.
    handleRequest(request, sink, [send, cookie](Response response) {
        response.set(http::field::set_cookie, cookie);
        send(std::move(response));
    });
}

void handleRequest(const Request& request, CommandSink& sink, const std::function<void(Response)>& send) {
    const std::string path = pathOf(view(request.target()));
    if (path.empty() || !pathIsSafe(path)) return send(errorResponse(request, http::status::bad_request, "bad path"));

    if (path == "/api/command") {
        if (request.method() != http::verb::post)
            return send(errorResponse(request, http::status::method_not_allowed, "use POST"));
        ParsedAction parsed = readAction(request.body());
        if (!parsed.action) return send(errorResponse(request, http::status::bad_request, parsed.error));
        // The answer waits for the world.
        const unsigned version = request.version();
        // Copied out now because the callback may run when the request no longer exists. A command
        // that could be read but was not carried out gets 422, unlike the 400 above for one that
        // could not be read.
        const bool keepAlive = request.keep_alive();
        sink.submit(std::move(*parsed.action), [send, version, keepAlive](const CommandReply& reply) {
            send(make(version, keepAlive, reply.ok ? http::status::ok : http::status::unprocessable_entity,
                      "application/json", replyJson(reply)));
        });
        return;
    }
    if (request.method() != http::verb::get)
        return send(errorResponse(request, http::status::method_not_allowed, "use GET"));
    if (!request.body().empty())
        return send(errorResponse(request, http::status::bad_request, "a GET request carries no body"));

    if (path == "/api/state")
        return send(make(request, http::status::ok, "application/json", sink.snapshot()->stateJson));
    if (path == "/api/history") return send(make(request, http::status::ok, "application/json", sink.historyJson()));
    const std::string displayPrefix = "/api/display/";
    // The length test demands at least one character of slot name: "/api/display/A.png" has 18
    // characters against 13 + 4 and gives "A", while "/api/display/.png" has just 17 and falls
    // through to the file lookup.
    if (path.rfind(displayPrefix, 0) == 0 && path.size() > displayPrefix.size() + 4 &&
        path.compare(path.size() - 4, 4, ".png") == 0) {
        const std::string slot = path.substr(displayPrefix.size(), path.size() - displayPrefix.size() - 4);
        // Held in a local so that the iterator and the picture it leads to stay valid until the
        // body is copied. A slot listed without a picture is answered like an unknown one.
        const auto snapshot = sink.snapshot();
        const auto it = snapshot->pngs.find(slot);
        if (it == snapshot->pngs.end() || !it->second)
            return send(errorResponse(request, http::status::not_found, "no display \"" + slot + "\" is open"));
        Response r = make(request, http::status::ok, "image/png", *it->second);
        // Each picture has its own URL (?v=N), so it may be kept.
        r.set(http::field::cache_control, "max-age=3600, immutable");
        return send(std::move(r));
    }
    // Every path not matched above ends here, so an unknown /api/ path also gets a 404.
    const WebFile* file = findWebFile(path == "/" ? "/index.html" : path);
    if (!file) return send(errorResponse(request, http::status::not_found, "no such file"));
    return send(make(request, http::status::ok, file->mime, std::string(file->body)));
}

}  // namespace vantor::serve
