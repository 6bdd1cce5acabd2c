// Request handling of the cockpit server without a network or a world: a
// sink that records what reaches it stands for the world.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serve/Http.h"
#include "serve/WebFiles.h"

namespace vantor::serve {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class RecordingSink : public CommandSink {
public:
    std::vector<Command> received;
    CommandReply answer;
    std::shared_ptr<Snapshot> snap = std::make_shared<Snapshot>();

    void submit(Command command, std::function<void(CommandReply)> done) override {
        received.push_back(std::move(command));
        done(answer);
    }
    std::shared_ptr<const Snapshot> snapshot() const override { return snap; }
    std::string historyJson() const override { return "[]"; }
};

Request request(http::verb verb, const std::string& target, const std::string& body = {}) {
    Request r{verb, target, 11};
    r.set(http::field::host, "127.0.0.1:8080");
    r.body() = body;
    r.prepare_payload();
    return r;
}

Response answer(RecordingSink& sink, const Request& r, const HttpPolicy& policy = {}) {
    std::optional<Response> out;
    handleRequest(r, sink, policy, [&](Response response) { out = std::move(response); });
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
    EXPECT_THAT(sink.received, IsEmpty());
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
    ASSERT_THAT(sink.received, SizeIs(1));
    EXPECT_EQ(sink.received[0].kind, Command::Kind::Button);
    EXPECT_EQ(sink.received[0].slot, 1);
    EXPECT_EQ(sink.received[0].button, 11);

    sink.answer = {false, "no display open at right"};
    r = answer(sink, request(http::verb::post, "/api/command", R"({"cmd":"keys","display":"right","keys":["UP",28]})"));
    EXPECT_EQ(r.result(), http::status::unprocessable_entity);
    EXPECT_THAT(r.body(), HasSubstr("no display open at right"));
    ASSERT_THAT(sink.received, SizeIs(2));
    EXPECT_THAT(sink.received[1].scanCodes, ::testing::ElementsAre(0xC8, 28));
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

// Another site's page in the same browser, or a name that was made to point
// at this machine, must not fly the vessel.
TEST(Server, RefusesOtherSitesAndOtherHostNames) {
    struct Case {
        const char* host;
        const char* origin;
        bool loopbackOnly;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", nullptr, true, true},
        {"localhost:8080", "http://localhost:8080", true, true},
        {"[::1]:8080", "http://[::1]:8080", true, true},
        {"127.0.0.1:8080", "http://evil.example", true, false},
        {"127.0.0.1:8080", "null", true, false},
        {"evil.example:8080", nullptr, true, false},
        {"cockpit.lan:8080", "http://cockpit.lan:8080", false, true},
        {"", nullptr, true, false},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        Request r = request(http::verb::post, "/api/command", R"({"cmd":"pause","paused":true})");
        r.set(http::field::host, c.host);
        if (c.origin) r.set(http::field::origin, c.origin);
        const Response out = answer(sink, r, HttpPolicy{c.loopbackOnly});
        EXPECT_EQ(out.result() == http::status::ok, c.allowed) << c.host << " " << (c.origin ? c.origin : "-");
        EXPECT_EQ(sink.received.size(), c.allowed ? 1u : 0u) << c.host;
    }
}

TEST(Commands, ParseEveryKind) {
    struct Case {
        const char* json;
        Command::Kind kind;
    };
    const Case cases[] = {
        {R"({"cmd":"button","display":"left","button":0,"event":"hold"})", Command::Kind::Button},
        {R"({"cmd":"keys","display":"2","keys":["KEY1","0x1C"]})", Command::Kind::Keys},
        {R"({"cmd":"mode","display":"right","mode":"KorvexMFD"})", Command::Kind::Mode},
        {R"({"cmd":"close","display":"right"})", Command::Kind::Close},
        {R"({"cmd":"pause","paused":false})", Command::Kind::Pause},
        {R"({"cmd":"warp","warp":10000})", Command::Kind::Warp},
        {R"({"cmd":"focus","vessel":"Eagle"})", Command::Kind::Focus},
        {R"({"cmd":"throttle","group":"hover","level":0.35})", Command::Kind::Throttle},
        {R"({"cmd":"rot","levels":[0,-1,0.5]})", Command::Kind::Rot},
        {R"({"cmd":"lin","levels":[0,0,1]})", Command::Kind::Lin},
        {R"({"cmd":"navmode","mode":"holdalt","on":"toggle"})", Command::Kind::NavMode},
        {R"({"cmd":"input","text":"Serenity"})", Command::Kind::Input},
        {R"({"cmd":"input_cancel"})", Command::Kind::InputCancel},
        {R"({"cmd":"command","label":"QuavixMod"})", Command::Kind::CustomCommand},
        {R"({"cmd":"dialog","action":"type","control":1040,"text":"0.5"})", Command::Kind::Dialog},
        {R"({"cmd":"view","view":"external"})", Command::Kind::View},
    };
    for (const Case& c : cases) {
        const ParsedCommand p = parseCommand(std::string(c.json));
        ASSERT_TRUE(p.command.has_value()) << c.json << ": " << p.error;
        EXPECT_EQ(p.command->kind, c.kind) << c.json;
    }
    const ParsedCommand long_text = parseCommand(nlohmann::json{{"cmd", "input"}, {"text", std::string(5000, 'x')}});
    EXPECT_FALSE(long_text.command.has_value());
    EXPECT_THAT(long_text.error, HasSubstr("longer than"));
}

}  // namespace
}  // namespace vantor::serve
