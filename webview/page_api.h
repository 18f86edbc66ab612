// The script every webview gets, and the message format between it and native code.
//
// The page API (main world, all frames) hands each request to a native function
// that the shell's web-process extension gives every document; the extension
// adds the document's origin and address, which page script cannot redefine,
// and the reply comes back to the same call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/strict_json.h"
#include "webview/outcome.h"

namespace zelvo::webview {

// Defines, in every document and frame before its first script:
//   window.__ZELVO_SHELL__.core.invoke(name, args) -> Promise: resolves with the
//       JSON answer, rejects with the error text as a plain string;
//   window.__ZELVO_SHELL__.event.listen(name, handler) -> Promise of a listener id;
//       handler({event, id, payload}) with the payload already parsed;
//   window.__ZELVO_SHELL__.event.unlisten(name, id), .emit(name, payload),
//       .emitTo(label, name, payload);
//   window.__ZELVO_BRIDGE__.invoke(name, args), the same contract as core.invoke.
// Both objects are read-only properties of the window.
std::string const& page_api_script();

// A larger message is refused before it is parsed, so a page cannot make the
// shell hold many times its message in memory.
inline constexpr std::size_t kMaxBridgeMessageBytes = 16 * 1024 * 1024;
// Arguments nested deeper are refused before any reader recurses into them.
inline constexpr std::size_t kMaxArgsDepth = strict_json::kMaxDepth;

// A request as the extension sends it: the calling document's number (decimal),
// "\n", its origin, "\n", its address, "\n", then the page's detail:
// {"id":<number>,"cmd":<text>,"args":<any>}.
struct BridgeRequest {
    std::string id_json;  // the page's id, as JSON text
    std::string command;
    std::string args_json;  // "{}" when absent or null
    std::string origin;
    std::string address;
    std::uint64_t document = 0;
};
// Refuses, with code "bad-request", a message over kMaxBridgeMessageBytes or
// arguments deeper than kMaxArgsDepth before reading any of it.
Result<BridgeRequest> parse_bridge_request(std::string_view message);
// The page's id from a message whose detail starts the way the page API writes
// it ({"id":<number>,...}), found without parsing the rest, so a refused request
// is still answered; empty when there is none.
std::string bridge_request_id(std::string_view message);

// The text handed back to the page for request `id`.
std::string encode_bridge_reply(std::string_view id_json, Outcome const& outcome);

}  // namespace zelvo::webview
