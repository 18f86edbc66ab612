#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "webview/invocation.h"
#include "webview/origin.h"
#include "webview/page_api.h"
#include "webview/state_slots.h"

namespace zelvo::webview {
namespace {

struct Recorder {
    std::vector<Outcome> outcomes;
    Reply reply(std::string command = "cmd") {
        return Reply(std::move(command), [this](Outcome o) { outcomes.push_back(std::move(o)); });
    }
};

TEST(Reply, SettlesOnceWithTheFirstAnswer) {
    Recorder r;
    {
        auto reply = r.reply();
        auto copy = reply;
        EXPECT_TRUE(reply.resolve(R"({"a":1})"));
        EXPECT_FALSE(copy.reject("late"));
        EXPECT_FALSE(copy.resolve("2"));
        EXPECT_TRUE(copy.settled());
    }
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0], (Outcome{true, R"({"a":1})"}));
}

TEST(Reply, NonJsonAnswerAndDroppedCallBecomeErrors) {
    Recorder r;
    r.reply("tts_speak").resolve("{not json");
    { auto dropped = r.reply("zelvo_game_status"); }
    ASSERT_EQ(r.outcomes.size(), 2u);
    EXPECT_EQ(r.outcomes[0], (Outcome{false, "tts_speak: answer is not JSON"}));
    EXPECT_EQ(r.outcomes[1], (Outcome{false, "zelvo_game_status: no answer"}));
}

TEST(Reply, ConcurrentSettlersProduceOneAnswer) {
    std::atomic<int> calls{0};
    {
        Reply reply("cmd", [&](Outcome) { ++calls; });
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([reply, i] { i % 2 ? reply.resolve("null") : reply.reject("x"); });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(calls.load(), 1);
}

TEST(BridgeRequest, ParsesCallMessages) {
    auto ok = parse_bridge_request("18446744073709551615\nhttps://panel.zelvo.test\nhttps://panel.zelvo.test/a?b=1\n"
                                   R"({"id":7,"cmd":"fm_list","args":{"path":"C:\\x"}})");
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->document, 18446744073709551615u);
    EXPECT_EQ(ok->origin, "https://panel.zelvo.test");
    EXPECT_EQ(ok->address, "https://panel.zelvo.test/a?b=1");
    EXPECT_EQ(ok->id_json, "7");
    EXPECT_EQ(ok->command, "fm_list");
    EXPECT_EQ(nlohmann::json::parse(ok->args_json), nlohmann::json({{"path", "C:\\x"}}));

    auto no_args = parse_bridge_request("1\no\na\n{\"id\":1,\"cmd\":\"x\",\"args\":null}");
    ASSERT_TRUE(no_args);
    EXPECT_EQ(no_args->args_json, "{}");

    // An empty origin line is passed on: the bridge answers it "missing Origin header".
    auto empty_origin = parse_bridge_request("1\n\n\n{\"id\":1,\"cmd\":\"x\"}");
    ASSERT_TRUE(empty_origin);
    EXPECT_EQ(empty_origin->origin, "");
}

// Every call is read without building the detail in memory; whatever shape a
// page sends, the fields must be those a full JSON parser reads (the last of
// equal keys, escapes decoded, the id's number and the arguments' value).
TEST(BridgeRequest, ReadsEveryShapeAsAFullParserWould) {
    constexpr char const* kDetails[] = {
        R"({"id":1,"cmd":"x","args":{}})",
        " {\n \"id\" : 2 ,\t\"cmd\" : \"x\" , \"args\" : { \"a\" : [ 1 , \"}]\\\"\" ] } } ",
        R"({"args":{"b":{"c":[{}]}},"cmd":"late","id":3})",
        R"({"id":4,"cmd":"first","cmd":"second"})",
        R"({"id":5,"id":6,"cmd":"x"})",
        R"({"id":7,"cmd":"x","args":1,"args":{"kept":true}})",
        R"({"id":8,"cmd":"fm_\u006cist","args":{}})",
        R"({"i\u0064":9,"cmd":"escaped key"})",
        R"({"id":10,"cmd":"x","args":"text, with } and ]"})",
        R"({"id":11,"cmd":"x","other":{"id":99,"cmd":"inner"},"args":[true,null]})",
        R"({"id":-1.5e3,"cmd":"\u00e9t\u00e9","args":null})",
        R"({"id":12,"cmd":"x","args":  false  })",
        R"({"id":13,"cmd":"caf\u00e9 \u2603"})",
        "{\"id\":14,\"cmd\":\"caf\xc3\xa9\"}",
    };
    for (auto const* detail : kDetails) {
        SCOPED_TRACE(detail);
        auto const expected = nlohmann::json::parse(detail);
        auto r = parse_bridge_request(std::string("1\no\na\n") + detail);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(nlohmann::json::parse(r->id_json), expected["id"]);
        EXPECT_EQ(r->command, expected["cmd"].get<std::string>());
        auto const args = expected.value("args", nlohmann::json());
        EXPECT_EQ(nlohmann::json::parse(r->args_json), args.is_null() ? nlohmann::json::object() : args);
    }
    // The same holds for the refusals: a later key decides.
    constexpr char const* kRefused[] = {
        R"({"id":1,"cmd":"x","cmd":5})",
        R"({"id":1,"id":"1","cmd":"x"})",
        R"({"id":1,"cmd":"x","args":{)",
        "{\"id\":1,\"cmd\":\"\xff\"}",
    };
    for (auto const* detail : kRefused) {
        SCOPED_TRACE(detail);
        EXPECT_FALSE(parse_bridge_request(std::string("1\no\na\n") + detail));
    }
}

TEST(BridgeRequest, RefusesMalformedMessages) {
    constexpr char const* kBad[] = {
        "",                                       // nothing
        "1\no\n{\"id\":1,\"cmd\":\"x\"}",            // no address line
        "o\na\n{\"id\":1,\"cmd\":\"x\"}",            // no document line
        "\no\na\n{\"id\":1,\"cmd\":\"x\"}",         // an empty one
        "-1\no\na\n{\"id\":1,\"cmd\":\"x\"}",       // not a number
        "18446744073709551616\no\na\n{\"id\":1,\"cmd\":\"x\"}",  // past 64 bits
        "1\no\na\n",                                 // no detail
        "1\no\na\n[1,2]",                            // not an object
        "1\no\na\n{\"cmd\":\"x\"}",                  // no id
        "1\no\na\n{\"id\":\"1\",\"cmd\":\"x\"}",     // id not a number
        "1\no\na\n{\"id\":1,\"cmd\":5}",             // command not text
        "1\no\na\n{\"id\":1,\"cmd\":\"x\"} trailing",
    };
    for (auto const* message : kBad) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(parse_bridge_request(message));
    }
}

// A page's string of invalid UTF-16 reaches the shell as an escaped lone
// surrogate; the page learns what is wrong and where.
TEST(BridgeRequest, SaysWhatIsWrongWithADetailThatIsNotJson) {
    constexpr struct { char const* detail; char const* error; } kCases[] = {
        {R"({"id":1,"cmd":"tts_speak","args":{"text":"\ud800"}})",
         "request is not valid JSON: lone leading surrogate in hex escape at line 1 column 49"},
        {R"({"id":1,"cmd":"tts_speak","args":{"text":"a\udc00"}})",
         "request is not valid JSON: lone trailing surrogate in hex escape at line 1 column 49"},
        {R"([1,2])", "request is not a JSON object"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.detail);
        auto r = parse_bridge_request(std::string("1\no\na\n") + c.detail);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
    }
}

TEST(BridgeRequest, RefusesOversizeAndDeepMessagesButKeepsTheId) {
    auto deep = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string const head = "1\no\na\n{\"id\":12,\"cmd\":\"x\",\"args\":";
    struct { char const* name; std::string message; char const* error; } const kCases[] = {
        {"75,000 deep", head + deep(75'000) + "}", "request nests deeper than 128 levels"},
        {"one too deep", head + deep(kMaxArgsDepth + 1) + "}", "request nests deeper than 128 levels"},
        {"deepest allowed", head + deep(kMaxArgsDepth) + "}", nullptr},
        {"brackets inside a string", head + "\"" + std::string(200, '[') + "\\\"\"}", nullptr},
        {"larger than the limit", head + "\"" + std::string(kMaxBridgeMessageBytes, 'x') + "\"}",
         "request is larger than 16777216 bytes"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        auto r = parse_bridge_request(c.message);
        if (!c.error) {
            EXPECT_TRUE(r) << r.error().message;
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_EQ(bridge_request_id(c.message), "12");
    }
}

TEST(BridgeRequest, IdOfARefusedMessage) {
    constexpr struct { char const* message; char const* id; } kCases[] = {
        {"1\no\na\n {\n\"id\" : -1.5e3 ,\"cmd\":5}", "-1.5e3"},
        {"1\no\na\n{\"cmd\":\"x\",\"id\":1}", ""},  // not where the page API puts it
        {"1\no\na\n{\"id\":\"1\"}", ""},
        {"1\no\na\n{\"id\":1-2}", ""},
        {"1\no\na\n{\"id\":", ""},
        {"1\no\n{\"id\":1}", ""},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(bridge_request_id(c.message), c.id);
    }
}

TEST(BridgeReply, ErrorTextArrivesAsTheBareString) {
    std::string const text = "Command \"x\" not found\n\\ \xd8\xb2 \x01";
    auto reply = nlohmann::json::parse(encode_bridge_reply("3", Outcome{false, text}));
    EXPECT_EQ(reply, (nlohmann::json{{"id", 3}, {"ok", false}, {"error", text}}));

    auto value = nlohmann::json::parse(encode_bridge_reply("4.5", Outcome{true, R"([1,{"a":null}])"}));
    EXPECT_EQ(value["id"], 4.5);
    EXPECT_EQ(value["value"], nlohmann::json::parse(R"([1,{"a":null}])"));
}

TEST(Origin, AcceptsSerialisedOriginsOnly) {
    constexpr struct { char const* origin; bool valid; } kCases[] = {
        {"https://panel.zelvo.test", true},
        {"https://panel.zelvo.test:8443", true},
        {"zelvo://localhost", true},
        {"http://127.0.0.1:65535", true},
        {"http://[::1]:80", true},
        {"null", false},
        {"", false},
        {"https://", false},
        {"://host", false},
        {"https://host:65536", false},
        {"https://host:", false},
        {"https://host/path", false},
        {"https://user@host", false},
        {"1https://host", false},
        {"https://ho st", false},
        {"https://300.1.1.1", false},
        {"https://1.2.3.4.5", false},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.origin);
        EXPECT_EQ(is_valid_origin(c.origin), c.valid);
    }
}

TEST(StateSlots, FirstRegistrationWinsAndMissingStateNamesFieldAndCommand) {
    StateSlots slots;
    EXPECT_TRUE(slots.manage<int>(1));
    EXPECT_FALSE(slots.manage<int>(2));
    auto value = slots.get<int>("any");
    ASSERT_TRUE(value);
    EXPECT_EQ(**value, 1);

    auto missing = slots.get<double>("sysmon_kill");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "state not managed for field `state` on command `sysmon_kill`. "
              "You must call `.manage()` before using this command");
    EXPECT_EQ(slots.get<double>("zelvo_update_begin", "slot").error().message,
              "state not managed for field `slot` on command `zelvo_update_begin`. "
              "You must call `.manage()` before using this command");
}

}  // namespace
}  // namespace zelvo::webview
