#include "serve/Http.h"

#include <algorithm>
#include <cctype>

#include "display/DisplaySystem.h"
#include "serve/WebFiles.h"

namespace vantor::serve {

namespace {

using nlohmann::json;

Response make(const Request& request, http::status status, std::string_view mime, std::string body) {
    Response r{status, request.version()};
    r.set(http::field::server, "vantor");
    r.set(http::field::content_type, std::string(mime));
    r.set(http::field::cache_control, "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.keep_alive(request.keep_alive());
    r.body() = std::move(body);
    r.prepare_payload();
    return r;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// "host:port" -> "host" (IPv6 literals keep their brackets).
std::string hostName(std::string_view hostAndPort) {
    std::string h = lower(hostAndPort);
    if (!h.empty() && h.front() == '[') {
        const auto close = h.find(']');
        return close == std::string::npos ? h : h.substr(0, close + 1);
    }
    const auto colon = h.rfind(':');
    return colon == std::string::npos ? h : h.substr(0, colon);
}

bool isLoopbackName(const std::string& host) {
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// The path without its query; empty when the target is not a plain path.
std::string pathOf(std::string_view target) {
    const auto query = target.find('?');
    std::string path(target.substr(0, query));
    if (path.empty() || path.front() != '/') return {};
    return path;
}

bool pathIsSafe(const std::string& path) {
    if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos ||
        path.find('%') != std::string::npos || path.find("//") != std::string::npos)
        return false;
    return std::all_of(path.begin(), path.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

Response errorResponse(const Request& request, http::status status, const std::string& why) {
    return make(request, status, "application/json",
                json{{"ok", false}, {"error", why}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string replyJson(const CommandReply& reply, const nlohmann::json& id) {
    json j = {{"type", "reply"}, {"ok", reply.ok}};
    if (!reply.message.empty()) j[reply.ok ? "message" : "error"] = reply.message;
    if (!id.is_null()) j["id"] = id;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool requestAllowed(const Request& request, const HttpPolicy& policy, std::string& why) {
    const auto host = request.find(http::field::host);
    if (host == request.end() || host->value().empty()) {
        why = "the request names no host";
        return false;
    }
    const std::string hostValue = lower(std::string_view(host->value().data(), host->value().size()));
    if (policy.loopbackOnly && !isLoopbackName(hostName(hostValue))) {
        why = "host \"" + hostValue + "\" is not served";
        return false;
    }
    const auto origin = request.find(http::field::origin);
    if (origin != request.end()) {
        const std::string o = lower(std::string_view(origin->value().data(), origin->value().size()));
        if (o != "http://" + hostValue) {
            why = "requests from another site's page are refused";
            return false;
        }
    }
    return true;
}

void handleRequest(const Request& request, CommandSink& sink, const HttpPolicy& policy,
                   const std::function<void(Response)>& send) {
    std::string why;
    if (!requestAllowed(request, policy, why)) return send(errorResponse(request, http::status::forbidden, why));
    const std::string path = pathOf(std::string_view(request.target().data(), request.target().size()));
    if (path.empty() || !pathIsSafe(path)) return send(errorResponse(request, http::status::bad_request, "bad path"));

    if (path == "/api/command") {
        if (request.method() != http::verb::post)
            return send(errorResponse(request, http::status::method_not_allowed, "use POST"));
        ParsedCommand parsed = parseCommand(request.body());
        if (!parsed.command) return send(errorResponse(request, http::status::bad_request, parsed.error));
        // The answer waits for the world; the request is copied for its version and keep-alive.
        const unsigned version = request.version();
        const bool keepAlive = request.keep_alive();
        sink.submit(std::move(*parsed.command), [send, version, keepAlive](const CommandReply& reply) {
            Request shape;
            shape.version(version);
            shape.keep_alive(keepAlive);
            send(make(shape, reply.ok ? http::status::ok : http::status::unprocessable_entity, "application/json",
                      replyJson(reply)));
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
    if (path.rfind(displayPrefix, 0) == 0 && path.size() > displayPrefix.size() + 4 &&
        path.compare(path.size() - 4, 4, ".png") == 0) {
        const std::string slot = path.substr(displayPrefix.size(), path.size() - displayPrefix.size() - 4);
        const auto snapshot = sink.snapshot();
        const auto it = snapshot->pngs.find(slot);
        if (it == snapshot->pngs.end() || !it->second)
            return send(errorResponse(request, http::status::not_found, "no display \"" + slot + "\" is open"));
        Response r = make(request, http::status::ok, "image/png", *it->second);
        // Each picture has its own URL (?v=N), so it may be kept.
        r.set(http::field::cache_control, "max-age=3600, immutable");
        return send(std::move(r));
    }
    const WebFile* file = findWebFile(path == "/" ? "/index.html" : path);
    if (!file) return send(errorResponse(request, http::status::not_found, "no such file"));
    return send(make(request, http::status::ok, file->mime, std::string(file->body)));
}

}  // namespace vantor::serve
