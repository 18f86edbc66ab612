// Loaded by WebKit into each of the shell's web processes. Gives the main world
// of every document one native function that sends a bridge call straight to
// the shell, so a call crosses no second script world. The caller's origin and
// address are read here, in a script world of this extension's own that page
// script can neither see nor redefine, and events from the shell go to the
// documents they are meant for, and to no other.
//
// Built without the sanitizers: the web process is not.
#include <webkit2/webkit-web-extension.h>

#include <unistd.h>

#include <unordered_map>
#include <vector>

#include "webview/gtk/bridge_wire.h"
#include "webview/gtk/glib_ptr.h"

using namespace zelvo::webview::gtk;

namespace {

WebKitScriptWorld* g_reader_world = nullptr;
GQuark g_document_key = 0;
GQuark g_reader_key = 0;
GQuark g_deliver_key = 0;
// The process id in the high half: a view's documents stay distinct when
// WebKit moves it to another web process.
guint64 g_next_document = 0;

// What one document's send function knows. A frame keeps the number of the
// document it shows: a function kept from an earlier document refuses, so it
// cannot act as whatever loads in the frame next.
struct Document {
    GWeakRef frame;
    GWeakRef page;
    guint64 number;
};

// Every document whose send function still lives, by number.
std::unordered_map<guint64, Document*>& documents() {
    static auto* all = new std::unordered_map<guint64, Document*>();
    return *all;
}

void forget_document(gpointer data) {
    auto* document = static_cast<Document*>(data);
    documents().erase(document->number);
    g_weak_ref_clear(&document->frame);
    g_weak_ref_clear(&document->page);
    delete document;
}

guint64 shown_document(WebKitFrame* frame) {
    auto* number = static_cast<guint64*>(g_object_get_qdata(G_OBJECT(frame), g_document_key));
    return number ? *number : 0;
}

// A function made once for each document the frame shows, in `world`, kept
// with the frame until its next document.
JSCValue* document_function(WebKitFrame* frame, WebKitScriptWorld* world, GQuark key, char const* source) {
    auto* function = static_cast<JSCValue*>(g_object_get_qdata(G_OBJECT(frame), key));
    if (function)
        return function;
    GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context)
        return nullptr;
    function = jsc_context_evaluate(context.get(), source, -1);
    if (!function)
        return nullptr;
    g_object_set_qdata_full(G_OBJECT(frame), key, function, g_object_unref);
    return function;
}

// origin "\n" address of the frame's document, or nothing. The origin is the
// document's own (self.origin): "null" when it is opaque, its creator's for
// srcdoc, about:blank and blob: documents. location.origin would be that of
// the address, which a sandboxed document does not have.
GCharPtr where_from(WebKitFrame* frame) {
    JSCValue* reader = document_function(frame, g_reader_world, g_reader_key,
                                         "(function () { return self.origin + \"\\n\" + location.href; })");
    if (!reader)
        return nullptr;
    GObjectPtr<JSCValue> value(jsc_value_function_call(reader, G_TYPE_NONE));
    if (!value || !jsc_value_is_string(value.get()))
        return nullptr;
    return GCharPtr(jsc_value_to_string(value.get()));
}

void replied(GObject* source, GAsyncResult* result, gpointer data) {
    GObjectPtr<JSCValue> on_reply(static_cast<JSCValue*>(data));
    GObjectPtr<WebKitUserMessage> reply(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
    GVariant* text = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    bool const answered = text && g_variant_is_of_type(text, G_VARIANT_TYPE_STRING) &&
                          g_strcmp0(webkit_user_message_get_name(reply.get()), kReplyMessage) == 0;
    char const* answer = answered ? g_variant_get_string(text, nullptr) : nullptr;
    GObjectPtr<JSCValue> ignored(answer ? jsc_value_function_call(on_reply.get(), G_TYPE_STRING, answer, G_TYPE_NONE)
                                        : jsc_value_function_call(on_reply.get(), G_TYPE_NONE));
}

void send(GPtrArray* args, gpointer data) {
    auto* document = static_cast<Document*>(data);
    JSCContext* context = jsc_context_get_current();
    auto* detail = args->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    auto* on_reply = args->len > 1 ? static_cast<JSCValue*>(g_ptr_array_index(args, 1)) : nullptr;
    if (!detail || !jsc_value_is_string(detail) || !on_reply || !jsc_value_is_function(on_reply)) {
        jsc_context_throw(context, "send(detail, on_reply): a text and a function");
        return;
    }
    GObjectPtr<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&document->frame)));
    GObjectPtr<WebKitWebPage> page(static_cast<WebKitWebPage*>(g_weak_ref_get(&document->page)));
    bool const shown = frame && page && shown_document(frame.get()) == document->number;
    GCharPtr where = shown ? where_from(frame.get()) : nullptr;
    if (!where) {
        jsc_context_throw(context, "the calling document is no longer shown");
        return;
    }
    GCharPtr request_detail(jsc_value_to_string(detail));
    GCharPtr number(g_strdup_printf("%" G_GUINT64_FORMAT, document->number));
    auto* request = g_strconcat(number.get(), "\n", where.get(), "\n", request_detail.get(), nullptr);
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(kCallMessage, g_variant_new_take_string(request)),
                                         nullptr, replied, g_object_ref(on_reply));
}

// Runs the page API's listeners of one document. The page API's object is a
// fixed, frozen property of the window, which page script cannot replace.
void deliver(WebKitFrame* frame, char const* event, char const* payload) {
    JSCValue* function = document_function(
        frame, webkit_script_world_get_default(), g_deliver_key,
        "(function (event, payload) { var s = window.__ZELVO_SHELL__; if (s && s.__deliver) s.__deliver(event, payload); })");
    if (!function)
        return;
    GObjectPtr<JSCValue> ignored(
        jsc_value_function_call(function, G_TYPE_STRING, event, G_TYPE_STRING, payload, G_TYPE_NONE));
}

gboolean page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kEventMessage) != 0)
        return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    std::vector<guint64> gone;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(atss)"))) {
        GVariant* numbers = nullptr;
        char const* event = nullptr;
        char const* payload = nullptr;
        g_variant_get(params, "(@at&s&s)", &numbers, &event, &payload);
        gsize count = 0;
        auto const* listed = static_cast<guint64 const*>(g_variant_get_fixed_array(numbers, &count, sizeof(guint64)));
        // Copied: a listener may navigate a frame, which changes the table.
        std::vector<guint64> wanted(listed, listed + count);
        g_variant_unref(numbers);
        for (auto number : wanted) {
            auto found = documents().find(number);
            GObjectPtr<WebKitFrame> frame(
                found == documents().end() ? nullptr : static_cast<WebKitFrame*>(g_weak_ref_get(&found->second->frame)));
            if (!frame || shown_document(frame.get()) != number) {
                gone.push_back(number);
                continue;
            }
            deliver(frame.get(), event, payload);
        }
    }
    GVariant* answer = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, gone.data(), gone.size(), sizeof(guint64));
    webkit_user_message_send_reply(message, webkit_user_message_new(kEventTakenMessage, answer));
    return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(page_message), nullptr);
}

void document_started(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    guint64 const previous = shown_document(frame);
    auto* document = new Document;
    g_weak_ref_init(&document->frame, frame);
    g_weak_ref_init(&document->page, page);
    document->number = ++g_next_document;
    documents()[document->number] = document;
    g_object_set_qdata_full(G_OBJECT(frame), g_document_key, new guint64(document->number),
                            [](gpointer number) { delete static_cast<guint64*>(number); });
    g_object_set_qdata(G_OBJECT(frame), g_reader_key, nullptr);
    g_object_set_qdata(G_OBJECT(frame), g_deliver_key, nullptr);
    // The document the frame showed before takes its listeners with it.
    if (previous != 0)
        webkit_web_page_send_message_to_view(page, webkit_user_message_new(kGoneMessage, g_variant_new_uint64(previous)),
                                             nullptr, nullptr, nullptr);

    GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
    GObjectPtr<JSCValue> function(jsc_value_new_function_variadic(context.get(), kNativeSend, G_CALLBACK(send),
                                                                  document, forget_document, G_TYPE_NONE));
    GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
    // Configurable: a frame's first, blank document hands its window on to a
    // page of the same origin, and that page's document needs a function of
    // its own. The page API takes it before any page script runs.
    jsc_value_object_define_property_data(global.get(), kNativeSend, JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_document_key = g_quark_from_static_string("zelvo-document");
    g_reader_key = g_quark_from_static_string("zelvo-reader");
    g_deliver_key = g_quark_from_static_string("zelvo-deliver");
    g_reader_world = webkit_script_world_new();
    g_next_document = static_cast<guint64>(getpid()) << 32;
    g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(document_started),
                     nullptr);
}
