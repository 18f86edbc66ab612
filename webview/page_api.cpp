#include "webview/page_api.h"

#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

namespace zelvo::webview {

namespace {

// Main world, every frame, document start. Captures what it needs before any
// page script can replace it.
constexpr char kPageApi[] = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__ZELVO_SHELL__")) return;
  // The shell's web-process extension puts it on every document before any script.
  var send = window.__zelvoBridgeSend;
  var parse = JSON.parse, stringify = JSON.stringify;
  var P = Promise, M = Map, S = String;
  var nextCall = 1;
  function invoke(name, args) {
    return new P(function (resolve, reject) {
      var detail;
      try {
        detail = stringify({ id: nextCall++, cmd: S(name), args: args === undefined ? {} : args });
      } catch (err) { reject(S(err)); return; }
      if (typeof send !== "function") { reject("the shell's bridge is not available"); return; }
      try {
        send(detail, function (text) {
          var r;
          try { r = parse(text); } catch (_) { r = null; }
          if (!r || typeof r !== "object") reject("the shell did not answer");
          else if (r.ok) resolve(r.value);
          else reject(r.error);
        });
      } catch (err) { reject(S(err && err.message || err)); }
    });
  }
  var handlers = new M(), nextListener = 1;
  function listenEvent(event, handler) {
    var id = nextListener++;
    if (!handlers.has(event)) handlers.set(event, new M());
    handlers.get(event).set(id, handler);
    return invoke("core:event|listen", { event: event, handler: id }).then(
      function () { return id; },
      function (err) { var h = handlers.get(event); if (h) h.delete(id); throw err; });
  }
  function unlistenEvent(event, id) {
    var h = handlers.get(event);
    if (h) h.delete(id);
    return invoke("core:event|unlisten", { event: event, eventId: id });
  }
  function deliver(event, payload) {
    var h = handlers.get(event);
    if (!h) return;
    var value;
    try { value = parse(payload); } catch (_) { return; }
    h.forEach(function (handler, id) {
      try { handler({ event: event, id: id, payload: value }); } catch (err) { setTimeout(function () { throw err; }); }
    });
  }
  var shell = {
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listenEvent, unlisten: unlistenEvent, emit: function (event, payload) {
      return invoke("core:event|emit", { event: event, payload: payload === undefined ? null : payload });
    }, emitTo: function (target, event, payload) {
      return invoke("core:event|emit_to", { target: target, event: event, payload: payload === undefined ? null : payload });
    } })
  };
  Object.defineProperty(shell, "__deliver", { value: deliver });
  Object.defineProperty(window, "__ZELVO_SHELL__", { value: Object.freeze(shell) });
  Object.defineProperty(window, "__ZELVO_BRIDGE__", { value: Object.freeze({ invoke: invoke }) });
})();
)JS";

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The members of a detail as the page API writes it, taken from the checked
// text without building it in memory: every call goes through here. As with
// the full parser, the last of equal keys counts. Other shapes (not an
// object, escapes in a key or the command) are left to the full parser.
struct DetailFields {
    std::string_view id;    // the number's text; empty when absent or not a number
    std::string_view cmd;   // the string's text, quotes included; empty likewise
    std::string_view args;  // the value's text; empty when absent
};

std::optional<DetailFields> plain_detail(std::string_view text) {
    if (!nlohmann::json::accept(text))
        return std::nullopt;
    std::size_t k = 0;
    auto skip_ws = [&] {
        while (k < text.size() && json_space(text[k]))
            ++k;
    };
    // The text is valid JSON, so a string ends at the first unescaped quote.
    auto string_end = [&](std::size_t from) {
        std::size_t i = from + 1;
        while (text[i] != '"')
            i += text[i] == '\\' ? 2 : 1;
        return i + 1;
    };
    auto value_end = [&](std::size_t from) {
        std::size_t depth = 0, i = from;
        for (; i < text.size(); ++i) {
            char const c = text[i];
            if (c == '"') {
                i = string_end(i) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    break;
                if (--depth == 0)
                    return i + 1;
            } else if (depth == 0 && c == ',') {
                break;
            }
        }
        while (i > from && json_space(text[i - 1]))
            --i;
        return i;
    };
    skip_ws();
    if (text[k] != '{')
        return std::nullopt;
    ++k;
    DetailFields fields;
    for (;;) {
        skip_ws();
        if (text[k] == '}')
            return fields;
        if (text[k] == ',') {
            ++k;
            skip_ws();
        }
        std::size_t const key_end = string_end(k);
        std::string_view const key = text.substr(k + 1, key_end - k - 2);
        if (key.find('\\') != std::string_view::npos)
            return std::nullopt;
        k = key_end;
        skip_ws();
        ++k;  // the colon
        skip_ws();
        std::size_t const end = value_end(k);
        std::string_view const value = text.substr(k, end - k);
        k = end;
        // A later member of the same name replaces an earlier one.
        if (key == "id") {
            fields.id = value[0] == '-' || (value[0] >= '0' && value[0] <= '9') ? value : std::string_view();
        } else if (key == "cmd") {
            if (value[0] == '"' && value.find('\\') != std::string_view::npos)
                return std::nullopt;
            fields.cmd = value[0] == '"' ? value : std::string_view();
        } else if (key == "args") {
            fields.args = value;
        }
    }
}

// The document's number, a line of decimal digits that fits 64 bits.
std::optional<std::uint64_t> document_number(std::string_view line) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc{} || line.empty() || end != line.data() + line.size())
        return std::nullopt;
    return value;
}

// The three header lines before the detail, or nothing.
struct Header {
    std::string_view document, origin, address, detail;
};
std::optional<Header> split_header(std::string_view message) {
    Header header;
    std::string_view* lines[] = {&header.document, &header.origin, &header.address};
    std::size_t from = 0;
    for (auto* line : lines) {
        auto end = message.find('\n', from);
        if (end == std::string_view::npos)
            return std::nullopt;
        *line = message.substr(from, end - from);
        from = end + 1;
    }
    header.detail = message.substr(from);
    return header;
}

// Why a detail that is not valid JSON is refused, with where it goes wrong: a
// page's string of invalid UTF-16 (a lone surrogate) is the usual cause.
std::string not_json_reason(std::string_view text) {
    auto parsed = strict_json::parse(text);
    if (parsed)
        return "request is not a JSON object";
    return "request is not valid JSON: " + parsed.error().message;
}

}  // namespace

std::string const& page_api_script() {
    static std::string const text = kPageApi;
    return text;
}

Result<BridgeRequest> parse_bridge_request(std::string_view message) {
    if (message.size() > kMaxBridgeMessageBytes)
        return fail("bad-request", "request is larger than " + std::to_string(kMaxBridgeMessageBytes) + " bytes");
    auto header = split_header(message);
    if (!header)
        return fail("bad-request", "request without its document, origin and address lines");
    auto document = document_number(header->document);
    if (!document)
        return fail("bad-request", "request without a document number");
    BridgeRequest request;
    request.document = *document;
    request.origin = std::string(header->origin);
    request.address = std::string(header->address);

    // The detail wraps the arguments in one more level.
    std::string_view const text = header->detail;
    if (!strict_json::check_nesting(text, kMaxArgsDepth + 1))
        return fail("bad-request", "request nests deeper than " + std::to_string(kMaxArgsDepth) + " levels");
    if (auto fields = plain_detail(text)) {
        if (fields->id.empty())
            return fail("bad-request", "request without a numeric id");
        if (fields->cmd.empty())
            return fail("bad-request", "request without a command name");
        request.id_json = std::string(fields->id);
        request.command = std::string(fields->cmd.substr(1, fields->cmd.size() - 2));
        request.args_json = fields->args.empty() || fields->args == "null" ? "{}" : std::string(fields->args);
        return request;
    }
    auto detail = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (detail.is_discarded())
        return fail("bad-request", not_json_reason(text));
    if (!detail.is_object())
        return fail("bad-request", "request is not a JSON object");
    auto id = detail.find("id");
    auto cmd = detail.find("cmd");
    if (id == detail.end() || !id->is_number())
        return fail("bad-request", "request without a numeric id");
    if (cmd == detail.end() || !cmd->is_string())
        return fail("bad-request", "request without a command name");
    request.id_json = id->dump();
    request.command = cmd->get<std::string>();
    auto args = detail.find("args");
    request.args_json = (args == detail.end() || args->is_null()) ? "{}" : args->dump();
    return request;
}

std::string bridge_request_id(std::string_view message) {
    auto header = split_header(message);
    if (!header)
        return {};
    auto rest = header->detail;
    std::size_t k = 0;
    auto skip_ws = [&] {
        while (k < rest.size() && json_space(rest[k]))
            ++k;
    };
    auto take = [&](std::string_view word) {
        skip_ws();
        if (!rest.substr(k).starts_with(word))
            return false;
        k += word.size();
        return true;
    };
    if (!take("{") || !take("\"id\"") || !take(":"))
        return {};
    skip_ws();
    std::size_t const begin = k;
    while (k < rest.size() && k - begin < 32 && std::string_view("0123456789+-.eE").find(rest[k]) != std::string_view::npos)
        ++k;
    auto id = rest.substr(begin, k - begin);
    auto parsed = nlohmann::json::parse(id, nullptr, /*allow_exceptions=*/false);
    return parsed.is_number() ? std::string(id) : std::string();
}

std::string encode_bridge_reply(std::string_view id_json, Outcome const& outcome) {
    std::string text = "{\"id\":";
    text += id_json;
    if (outcome.ok) {
        text += ",\"ok\":true,\"value\":";
        text += outcome.text;  // already checked to be one JSON value
    } else {
        text += ",\"ok\":false,\"error\":";
        text += nlohmann::json(outcome.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    text += '}';
    return text;
}

}  // namespace zelvo::webview
