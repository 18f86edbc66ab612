/*
 * Feeds arbitrary bytes to the bridge's message parser and compares what it accepts with a
 * separate full JSON parse. The id is read on its own first, and may be empty. A refused message
 * must carry the code "bad-request" and ends the run there; an accepted one has its size, nesting,
 * id, command and arguments checked, and its encoded reply must be a JSON object.
 */
#include <nlohmann/json.hpp>

#include "base/strict_json.h"
#include "webview/page_api.h"
#include "tests/fuzz/fuzz_check.h"

using namespace zelvo;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const message = fuzz_text(data, size);
    auto id = webview::bridge_request_id(message);
    if (!id.empty())
        FUZZ_CHECK(nlohmann::json::parse(id, nullptr, false).is_number());
    auto request = webview::parse_bridge_request(message);
    if (!request) {
        FUZZ_CHECK(request.error().code == "bad-request");
        return 0;
    }
    // What reaches the bridge is bounded, and its parts are what they claim.
    FUZZ_CHECK(message.size() <= webview::kMaxBridgeMessageBytes);
    FUZZ_CHECK(strict_json::check_nesting(request->args_json, webview::kMaxArgsDepth).has_value());
    FUZZ_CHECK(nlohmann::json::parse(request->id_json, nullptr, false).is_number());
    auto args = nlohmann::json::parse(request->args_json, nullptr, false);
    FUZZ_CHECK(!args.is_discarded());
    // The fields are the ones a full parse of the detail (after the document,
    // origin and address lines) gives.
    auto const lines = message.find('\n', message.find('\n', message.find('\n') + 1) + 1);
    // The third newline ends the header lines: in "a\nb\nc\n{}" it is at index 5, so the detail
    // starts at 6.
    auto const detail = nlohmann::json::parse(message.substr(lines + 1), nullptr, false);
    FUZZ_CHECK(detail.is_object());
    FUZZ_CHECK(nlohmann::json::parse(request->id_json) == detail["id"]);
    FUZZ_CHECK(request->command == detail["cmd"].get<std::string>());
    auto const given = detail.value("args", nlohmann::json());
    // Missing or null args must come out as an empty object.
    FUZZ_CHECK(args == (given.is_null() ? nlohmann::json::object() : given));
    auto reply = nlohmann::json::parse(
        webview::encode_bridge_reply(request->id_json, webview::Outcome{false, request->command}), nullptr, false);
    FUZZ_CHECK(reply.is_object());
    return 0;
}
