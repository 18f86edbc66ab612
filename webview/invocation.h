// One call from a page into native code, and the channel that answers it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "webview/app_handle.h"
#include "webview/outcome.h"
#include "webview/window.h"

namespace zelvo::webview {

class App;

// Who is calling: taken from the calling document itself, not from the webview's
// current address, so it stays right while a navigation is pending and a frame
// is judged by its own origin. The origin is the document's own, as the web
// platform computes it: "null" for an opaque one (a sandboxed document, data:),
// the creator's for srcdoc, about:blank and blob: documents.
struct CallContext {
    std::string command;        // the key exactly as invoked: "fm_list", "core:app|name"
    std::string window_label;   // label of the window holding the calling webview
    std::string webview_label;  // label of the calling webview (each window has one)
    std::string origin;         // serialised origin of the calling document
    std::string address;        // full address (href) of the calling document
    DocumentId document = 0;    // the calling document
};

// Settles the page's promise. Copies share one channel; only the first resolve or
// reject counts, from any thread. When the last copy goes away unsettled, the call
// is rejected with "<command>: no answer", so a page never waits forever.
class Reply {
public:
    using Sink = std::function<void(Outcome)>;

    Reply() = default;
    Reply(std::string command, Sink sink);

    // `json_text` must be one JSON value; anything else rejects the call instead.
    bool resolve(std::string json_text) const;
    bool reject(std::string error_text) const;
    bool settled() const;
    explicit operator bool() const { return state_ != nullptr; }

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct Invocation {
    std::string command;    // name exactly as invoked
    std::string args_json;  // the JSON arguments as text ("{}" when none were given)
    CallContext caller;
    std::shared_ptr<Window> window;  // the calling window
    AppHandle app;  // quiet once the application shuts down
    Reply reply;
};

// The program's single command handler. Answers false to decline a name (the
// layer then rejects with "Command <name> not found"); true when it has taken the
// call and will settle `call.reply` (now or later, from any thread).
using CommandHandler = std::function<bool(Invocation& call)>;

}  // namespace zelvo::webview
