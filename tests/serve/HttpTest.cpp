// Request handling of the cockpit server without a network or a world: a
// sink that records what reaches it stands for the world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/beast/websocket/rfc6455.hpp>

#include "NavModes.h"
#include "ServeTestSupport.h"
#include "serve/AccessToken.h"
#include "serve/ActionJson.h"
#include "serve/RequestReader.h"
#include "serve/WebFiles.h"

namespace vantor::serve {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RecordingSink;
using ::testing::SizeIs;
using Kind = PilotAction::Kind;

Request request(http::verb verb, const std::string& target, const std::string& body = {}) {
    return testing::pageRequest(verb, target, 8080, body);
}

Response answer(RecordingSink& sink, const Request& r, const HttpPolicy& policy = {}) {
    std::optional<Response> out;
    answerRequest(r, sink, policy, std::nullopt, [&](Response response) { out = std::move(response); });
    EXPECT_TRUE(out.has_value()) << "no answer to " << r.target();
    return out ? *out : Response{};
}

struct BadRequest {
    const char* name;
    http::verb verb;
    const char* target;
    const char* body;
    http::status status;
    const char* error;
};

class BadRequests : public ::testing::TestWithParam<BadRequest> {};

// Each gets an error and nothing reaches the world.
TEST_P(BadRequests, AreRefusedBeforeTheWorld) {
    const BadRequest& b = GetParam();
    RecordingSink sink;
    const Response r = answer(sink, request(b.verb, b.target, b.body));
    EXPECT_EQ(r.result(), b.status);
    EXPECT_THAT(r.body(), HasSubstr(b.error));
    EXPECT_THAT(sink.received(), IsEmpty());
}

const BadRequest kBadRequests[] = {
    {"UnknownDisplay", http::verb::post, "/api/command", R"({"cmd":"button","display":"middle","button":1})",
     http::status::bad_request, "no display \\\"middle\\\""},
    {"Button99", http::verb::post, "/api/command", R"({"cmd":"button","display":"left","button":99})",
     http::status::bad_request, "out of range"},
    {"ButtonNotANumber", http::verb::post, "/api/command", R"({"cmd":"button","display":"left","button":"3"})",
     http::status::bad_request, "whole number"},
    {"ThrottleNotANumber", http::verb::post, "/api/command", R"({"cmd":"throttle","group":"main","level":"full"})",
     http::status::bad_request, "must be a number"},
    {"ThrottleAboveOne", http::verb::post, "/api/command", R"({"cmd":"throttle","group":"main","level":1.5})",
     http::status::bad_request, "must lie in"},
    {"ThrottleUnknownGroup", http::verb::post, "/api/command", R"({"cmd":"throttle","group":"warp","level":0.5})",
     http::status::bad_request, "main, retro or hover"},
    {"WarpTooHigh", http::verb::post, "/api/command", R"({"cmd":"warp","warp":1e9})", http::status::bad_request,
     "must lie in"},
    {"UnknownKey", http::verb::post, "/api/command", R"({"cmd":"keys","display":"left","keys":["F13"]})",
     http::status::bad_request, "unknown key"},
    {"ScanCodeZero", http::verb::post, "/api/command", R"({"cmd":"keys","display":"left","keys":[0]})",
     http::status::bad_request, "unknown key"},
    {"RotationOutOfRange", http::verb::post, "/api/command", R"({"cmd":"rot","levels":[0,2,0]})",
     http::status::bad_request, "three numbers in -1 ... 1"},
    {"UnknownNavMode", http::verb::post, "/api/command", R"({"cmd":"navmode","mode":"autoland","on":true})",
     http::status::bad_request, "unknown navigation mode"},
    {"UnknownCommand", http::verb::post, "/api/command", R"({"cmd":"format_disk"})", http::status::bad_request,
     "unknown command"},
    {"NotJson", http::verb::post, "/api/command", "button 3 please", http::status::bad_request, "not JSON"},
    {"NotAnObject", http::verb::post, "/api/command", "[1,2,3]", http::status::bad_request, "JSON object"},
    {"CommandByGet", http::verb::get, "/api/command", "", http::status::method_not_allowed, "use POST"},
    {"DotDotPath", http::verb::get, "/../etc/passwd", "", http::status::bad_request, "bad path"},
    {"DotDotInside", http::verb::get, "/vendor/../../main.cpp", "", http::status::bad_request, "bad path"},
    {"EncodedDotDot", http::verb::get, "/%2e%2e/etc/passwd", "", http::status::bad_request, "bad path"},
    {"NotAPath", http::verb::get, "http://elsewhere/x", "", http::status::bad_request, "bad path"},
    {"UnknownFile", http::verb::get, "/etc/passwd", "", http::status::not_found, "no such file"},
    {"DisplayNotOpen", http::verb::get, "/api/display/left.png", "", http::status::not_found, "no display"},
    {"PostToAFile", http::verb::post, "/index.html", "x", http::status::method_not_allowed, "use GET"},
};

INSTANTIATE_TEST_SUITE_P(Server, BadRequests, ::testing::ValuesIn(kBadRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Server, ServesThePageFromTheBuiltInTable) {
    RecordingSink sink;
    const Response index = answer(sink, request(http::verb::get, "/"));
    EXPECT_EQ(index.result(), http::status::ok);
    EXPECT_THAT(std::string(index[http::field::content_type]), HasSubstr("text/html"));
    EXPECT_THAT(index.body(), HasSubstr("cockpit.js"));
    for (const char* path : {"/cockpit.js", "/cockpit.css", "/map.js", "/plots.js", "/vendor/uPlot.esm.js"}) {
        const WebFile* file = findWebFile(path);
        ASSERT_NE(file, nullptr) << path;
        const Response r = answer(sink, request(http::verb::get, std::string(path) + "?v=3"));
        EXPECT_EQ(r.result(), http::status::ok) << path;
        EXPECT_EQ(r.body(), file->body) << path;
    }
}

TEST(Server, CommandIsAnsweredWithTheWorldsVerdict) {
    RecordingSink sink;
    Response r =
        answer(sink, request(http::verb::post, "/api/command", R"({"cmd":"button","display":"right","button":11})"));
    EXPECT_EQ(r.result(), http::status::ok);
    ASSERT_THAT(sink.received(), SizeIs(1));
    EXPECT_EQ(sink.received()[0].kind, Kind::Button);
    EXPECT_EQ(sink.received()[0].slot, 1);
    EXPECT_EQ(sink.received()[0].button, 11);

    sink.answer = {false, "no display open at right"};
    r = answer(sink, request(http::verb::post, "/api/command", R"({"cmd":"keys","display":"right","keys":["UP",28]})"));
    EXPECT_EQ(r.result(), http::status::unprocessable_entity);
    EXPECT_THAT(r.body(), HasSubstr("no display open at right"));
    ASSERT_THAT(sink.received(), SizeIs(2));
    EXPECT_THAT(sink.received()[1].scanCodes, ::testing::ElementsAre(0xC8, 28));
}

TEST(Server, StateAndDisplayPicturesComeFromTheNewestSnapshot) {
    RecordingSink sink;
    sink.snap->stateJson = R"({"type":"state","t":12.5})";
    sink.snap->pngs["left"] = std::make_shared<const std::string>("\x89PNG picture");
    EXPECT_EQ(answer(sink, request(http::verb::get, "/api/state")).body(), sink.snap->stateJson);
    const Response png = answer(sink, request(http::verb::get, "/api/display/left.png?v=7"));
    EXPECT_EQ(png.result(), http::status::ok);
    EXPECT_EQ(std::string(png[http::field::content_type]), "image/png");
    EXPECT_EQ(png.body(), "\x89PNG picture");
    EXPECT_EQ(answer(sink, request(http::verb::get, "/api/display/right.png")).result(), http::status::not_found);
}

// Another site's page in the same browser, a name that was made to point at
// this machine, or a peer without the token must not fly the vessel.
TEST(Server, RefusesOtherSitesOtherHostNamesAndPeersWithoutTheToken) {
    struct Case {
        const char* name;
        const char* host;
        const char* origin;
        const char* fetchSite;
        const char* target;
        const char* authorization;
        http::status status;
    };
    const Case cases[] = {
        {"loopback literal", "127.0.0.1:8080", nullptr, nullptr, "/api/command", nullptr, http::status::ok},
        {"other loopback literal", "127.8.9.10:8080", nullptr, nullptr, "/api/command", nullptr, http::status::ok},
        {"localhost", "localhost:8080", "http://localhost:8080", "same-origin", "/api/command", nullptr,
         http::status::ok},
        {"IPv6 loopback", "[::1]:8080", "http://[::1]:8080", nullptr, "/api/command", nullptr, http::status::ok},
        {"IPv4 mapped loopback", "[::ffff:127.0.0.1]:8080", nullptr, nullptr, "/api/command", nullptr,
         http::status::ok},
        {"allowed name", "cockpit.lan:8080", "http://cockpit.lan:8080", nullptr, "/api/command", nullptr,
         http::status::ok},
        {"allowed name, upper case", "COCKPIT.LAN:8080", nullptr, nullptr, "/api/command", nullptr, http::status::ok},
        {"name starting 127.", "127.attacker.example:8080", "http://127.attacker.example:8080", nullptr, "/api/command",
         nullptr, http::status::forbidden},
        {"loopback name prefix", "localhost.attacker.example", nullptr, nullptr, "/api/command", nullptr,
         http::status::forbidden},
        {"short form of 127.0.0.1", "127.1:8080", nullptr, nullptr, "/api/command", nullptr, http::status::forbidden},
        {"IPv4 mapped non-loopback", "[::ffff:10.0.0.1]:8080", nullptr, nullptr, "/api/command", nullptr,
         http::status::forbidden},
        {"other name", "evil.example:8080", nullptr, nullptr, "/api/command", nullptr, http::status::forbidden},
        {"other site's origin", "127.0.0.1:8080", "http://evil.example", nullptr, "/api/command", nullptr,
         http::status::forbidden},
        {"null origin", "127.0.0.1:8080", "null", nullptr, "/api/command", nullptr, http::status::forbidden},
        {"cross-site fetch", "127.0.0.1:8080", nullptr, "cross-site", "/api/display/left.png", nullptr,
         http::status::forbidden},
        {"same-site fetch from another port", "127.0.0.1:8080", nullptr, "same-site", "/api/state", nullptr,
         http::status::forbidden},
        {"no host", "", nullptr, nullptr, "/api/command", nullptr, http::status::bad_request},
        {"host with a path", "127.0.0.1/x", nullptr, nullptr, "/api/command", nullptr, http::status::bad_request},
        {"bad port", "127.0.0.1:80x", nullptr, nullptr, "/api/command", nullptr, http::status::bad_request},
    };
    HttpPolicy policy;
    policy.allowedHosts = {"cockpit.lan"};
    for (const Case& c : cases) {
        RecordingSink sink;
        Request r = request(http::verb::post, c.target, R"({"cmd":"pause","paused":true})");
        r.set(http::field::host, c.host);
        if (c.origin) r.set(http::field::origin, c.origin);
        if (c.fetchSite) r.set("Sec-Fetch-Site", c.fetchSite);
        const Response out = answer(sink, r, policy);
        EXPECT_EQ(out.result(), c.status) << c.name << ": " << out.body();
        EXPECT_EQ(sink.received().size(), c.status == http::status::ok ? 1u : 0u) << c.name;
    }
}

TEST(Server, AcceptsTheAddressTheConnectionCameInOn) {
    RecordingSink sink;
    Request r = request(http::verb::get, "/api/state");
    r.set(http::field::host, "192.168.7.20:8080");
    std::optional<Response> out;
    answerRequest(r, sink, {}, boost::asio::ip::make_address("::ffff:192.168.7.20"),
                  [&](Response response) { out = std::move(response); });
    ASSERT_TRUE(out);
    EXPECT_EQ(out->result(), http::status::ok);
    answerRequest(r, sink, {}, boost::asio::ip::make_address("192.168.7.21"),
                  [&](Response response) { out = std::move(response); });
    EXPECT_EQ(out->result(), http::status::forbidden);
}

TEST(Server, WithATokenEveryRequestMustBringIt) {
    HttpPolicy policy;
    policy.token = "0123456789abcdef0123456789abcdef";
    policy.tokenCookie = "vantor-token-8080";
    struct Case {
        const char* name;
        const char* target;
        const char* header;
        const char* value;
        http::status status;
        bool setsCookie;
    };
    const Case cases[] = {
        {"none", "/", nullptr, nullptr, http::status::unauthorized, false},
        {"in the query", "/?token=0123456789abcdef0123456789abcdef", nullptr, nullptr, http::status::ok, true},
        {"in the query among others", "/api/state?x=1&token=0123456789abcdef0123456789abcdef", nullptr, nullptr,
         http::status::ok, true},
        {"wrong in the query", "/?token=0123456789abcdef0123456789abcdee", nullptr, nullptr, http::status::unauthorized,
         false},
        {"cookie", "/api/state", "Cookie", "a=b; vantor-token-8080=0123456789abcdef0123456789abcdef", http::status::ok,
         false},
        {"another server's cookie", "/api/state", "Cookie", "vantor-token-8081=0123456789abcdef0123456789abcdef",
         http::status::unauthorized, false},
        {"bearer", "/api/state", "Authorization", "Bearer 0123456789abcdef0123456789abcdef", http::status::ok, false},
        {"short bearer", "/api/state", "Authorization", "Bearer 0123", http::status::unauthorized, false},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        Request r = request(http::verb::get, c.target);
        if (c.header) r.set(c.header, c.value);
        const Response out = answer(sink, r, policy);
        EXPECT_EQ(out.result(), c.status) << c.name;
        const std::string cookie(out[http::field::set_cookie]);
        EXPECT_EQ(!cookie.empty(), c.setsCookie) << c.name;
        if (c.setsCookie) {
            EXPECT_THAT(cookie, HasSubstr("vantor-token-8080=0123456789abcdef0123456789abcdef"));
            EXPECT_THAT(cookie, HasSubstr("HttpOnly"));
            EXPECT_THAT(cookie, HasSubstr("SameSite=Strict"));
        }
    }
}

// No answer may be embedded in or read by another site's page: refusals too.
TEST(Server, EveryAnswerIsForThisOriginOnly) {
    RecordingSink sink;
    sink.snap->pngs["left"] = std::make_shared<const std::string>("\x89PNG");
    Request other = request(http::verb::get, "/api/state");
    other.set(http::field::host, "evil.example");
    for (const Request& r : {request(http::verb::get, "/"), request(http::verb::get, "/api/display/left.png"),
                             request(http::verb::get, "/nothing"), other}) {
        const Response out = answer(sink, r);
        EXPECT_EQ(out["Cross-Origin-Resource-Policy"], "same-origin") << r.target();
        EXPECT_EQ(out["X-Frame-Options"], "DENY") << r.target();
    }
}

TEST(Server, TokensAreRandomAndComparedWhole) {
    const std::string a = newAccessToken(), b = newAccessToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(isValidAccessToken(a));
    EXPECT_FALSE(isValidAccessToken("short"));
    EXPECT_FALSE(isValidAccessToken("0123456789abcdef; Path=/"));
    EXPECT_TRUE(sameSecret(a, a));
    EXPECT_FALSE(sameSecret(a, b));
    EXPECT_FALSE(sameSecret(a, a.substr(1)));
    for (const char* name : {"cockpit.lan", "192.168.1.5", "[::1]", "::1", "a-b.example"})
        EXPECT_TRUE(isValidHostName(name)) << name;
    for (const char* name : {"", "evil.example:8080", "a b", "-x", "x/y"}) EXPECT_FALSE(isValidHostName(name)) << name;
}

TEST(Commands, ReadEveryKind) {
    struct Case {
        const char* json;
        Kind kind;
    };
    const Case cases[] = {
        {R"({"cmd":"button","display":"left","button":0,"event":"hold"})", Kind::Button},
        {R"({"cmd":"keys","display":"2","keys":["KEY1","0x1C"]})", Kind::Keys},
        {R"({"cmd":"mode","display":"right","mode":"KorvexMFD"})", Kind::Mode},
        {R"({"cmd":"close","display":"right"})", Kind::Close},
        {R"({"cmd":"pause","paused":false})", Kind::Pause},
        {R"({"cmd":"warp","warp":10000})", Kind::Warp},
        {R"({"cmd":"focus","vessel":"Eagle"})", Kind::Focus},
        {R"({"cmd":"throttle","group":"hover","level":0.35})", Kind::Throttle},
        {R"({"cmd":"rot","levels":[0,-1,0.5]})", Kind::Rot},
        {R"({"cmd":"lin","levels":[0,0,1]})", Kind::Lin},
        {R"({"cmd":"navmode","mode":"holdalt","on":"toggle"})", Kind::Nav},
        {R"({"cmd":"input","text":"Serenity"})", Kind::Input},
        {R"({"cmd":"input_cancel"})", Kind::InputCancel},
        {R"({"cmd":"command","label":"QuavixMod"})", Kind::Command},
        {R"({"cmd":"dialog","action":"type","control":1040,"text":"0.5"})", Kind::Dialog},
        {R"({"cmd":"view","view":"external"})", Kind::View},
    };
    for (const Case& c : cases) {
        const ParsedAction p = readAction(std::string(c.json));
        ASSERT_TRUE(p.action.has_value()) << c.json << ": " << p.error;
        EXPECT_EQ(p.action->kind, c.kind) << c.json;
    }
    const ParsedAction longText = readAction(nlohmann::json{{"cmd", "input"}, {"text", std::string(5000, 'x')}});
    EXPECT_FALSE(longText.action.has_value());
    EXPECT_THAT(longText.error, HasSubstr("longer than"));
}

// The page's navigation buttons: one mode each, on, off or flipped.
TEST(Commands, NavModeBecomesTheScriptsNavAction) {
    const auto on = readAction(std::string(R"({"cmd":"navmode","mode":"prograde","on":true,"vessel":"Eagle"})"));
    const auto off = readAction(std::string(R"({"cmd":"navmode","mode":"killrot","on":false})"));
    const auto flip = readAction(std::string(R"({"cmd":"navmode","mode":"holdalt","on":"toggle"})"));
    ASSERT_TRUE(on.action && off.action && flip.action);
    EXPECT_EQ(on.action->navOn, 1u << NAVMODE_PROGRADE);
    EXPECT_EQ(on.action->vessel, "Eagle");
    EXPECT_EQ(off.action->navOff, 1u << NAVMODE_KILLROT);
    EXPECT_EQ(flip.action->navToggle, 1u << NAVMODE_HOLDALT);
    EXPECT_EQ(flip.action->navOn | flip.action->navOff, 0u);
}

// The page's tables come from the host's: every navigation mode by name
// and number, the slots it offers, the display key names.
TEST(Commands, PageTablesAreTheHosts) {
    const nlohmann::json& t = pageTables();
    ASSERT_EQ(t["navmodes"].size(), 7u);
    for (const auto& m : t["navmodes"]) EXPECT_EQ(navmodeByName(m["name"]), m["number"]) << m.dump();
    EXPECT_EQ(t["slots"][0], "left");
    EXPECT_EQ(t["slots"][1], "right");
    EXPECT_EQ(t["keys"]["UP"], 0xC8);
    EXPECT_EQ(t["keys"]["KEY1"], 0x02);
}

// --- reading requests from bytes ---------------------------------------------

struct Fed {
    RequestReader::Status status;
    std::vector<Request> requests;
};

// Feeds the bytes in pieces of `piece` (as reads would bring them).
Fed feed(RequestReader& reader, const std::string& bytes, std::size_t piece = 1000) {
    Fed out{RequestReader::Status::NeedMore, {}};
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto space = reader.space();
        const std::size_t n = std::min({space.size(), piece, bytes.size() - at});
        std::memcpy(space.data(), bytes.data() + at, n);
        at += n;
        out.status = reader.received(n);
        while (out.status == RequestReader::Status::Ready) {
            out.requests.push_back(reader.take());
            if (boost::beast::websocket::is_upgrade(out.requests.back())) return out;  // the rest is the WebSocket's
            out.status = reader.parse();
        }
        if (out.status == RequestReader::Status::Refused) break;
    }
    return out;
}

std::string chunked(const std::string& trailer) {
    return "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
           "2\r\n{}\r\n0\r\n" +
           trailer + "\r\n";
}

TEST(RequestReader, RefusesWhatBreaksABoundWithItsStatus) {
    struct Case {
        const char* name;
        std::string bytes;
        http::status status;
    };
    const Case cases[] = {
        // A trailer field longer than a header field may be: the parser would throw.
        {"long trailer field", chunked("X-Pad: " + std::string(70000, 'a') + "\r\n"),
         http::status::request_header_fields_too_large},
        {"many trailer fields", chunked([] {
             std::string t;
             for (int i = 0; i < 2000; ++i) t += "X-" + std::to_string(i) + ": 0123456789\r\n";
             return t;
         }()),
         http::status::request_header_fields_too_large},
        {"long header", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
         http::status::request_header_fields_too_large},
        {"long body",
         "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 70000\r\n\r\n" + std::string(70000, ' '),
         http::status::payload_too_large},
        {"long chunked body",
         "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
             std::string("11170\r\n") + std::string(70000, ' ') + "\r\n0\r\n\r\n",
         http::status::payload_too_large},
        {"not HTTP", "HELLO\r\n\r\n", http::status::bad_request},
        {"bad chunk size", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         http::status::bad_request},
    };
    for (const Case& c : cases) {
        RequestReader reader;
        const Fed fed = feed(reader, c.bytes);
        ASSERT_EQ(fed.status, RequestReader::Status::Refused) << c.name;
        EXPECT_EQ(reader.refusalStatus(), c.status) << c.name << ": " << reader.refusal();
        EXPECT_LE(reader.leftover().size(), kMaxRequestHeader + 4096) << c.name;
    }
}

TEST(RequestReader, TakesRequestsInPiecesAndInARowAndKeepsWhatFollows) {
    RequestReader reader;
    const std::string two =
        "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
        "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
        "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n\x81\x85";
    const Fed fed = feed(reader, two, 7);
    ASSERT_EQ(fed.requests.size(), 3u);
    EXPECT_EQ(fed.requests[0].target(), "/a");
    EXPECT_EQ(fed.requests[1].body(), "hello");
    EXPECT_EQ(fed.requests[2].target(), "/ws");
    // The bytes after the upgrade are still there for the WebSocket.
    EXPECT_EQ(boost::beast::buffers_to_string(reader.leftover().data()), "\x81\x85");
}

TEST(RequestReader, EndOfStreamBetweenRequestsIsNoError) {
    RequestReader reader;
    EXPECT_EQ(reader.ended(), RequestReader::Status::Closed);
    RequestReader cut;
    feed(cut, "GET / HTTP/1.1\r\nHo");
    EXPECT_EQ(cut.ended(), RequestReader::Status::Refused);
    EXPECT_EQ(cut.refusalStatus(), http::status::bad_request);
}

}  // namespace
}  // namespace vantor::serve
