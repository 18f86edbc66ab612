// Loaded by WebKit into each of the shell's web processes. Gives the main world
// of every document one native function that sends a bridge call straight to
// the shell, so a call crosses no second script world. The caller's origin and
// address are read here, in a script world of this extension's own that page
// script can neither see nor redefine.
//
// Built without the sanitizers: the web process is not.
#include <webkit2/webkit-web-extension.h>

#include "webview/gtk/bridge_wire.h"
#include "webview/gtk/glib_ptr.h"

using namespace zelvo::webview::gtk;

namespace {

WebKitScriptWorld* g_reader_world = nullptr;
GQuark g_document_key = 0;
GQuark g_reader_key = 0;
guint64 g_next_document = 1;

// What one document's send function knows. A frame keeps the number of the
// document it shows: a function kept from an earlier document refuses, so it
// cannot act as whatever loads in the frame next.
struct Document {
    GWeakRef frame;
    GWeakRef page;
    guint64 number;
};

void forget_document(gpointer data) {
    auto* document = static_cast<Document*>(data);
    g_weak_ref_clear(&document->frame);
    g_weak_ref_clear(&document->page);
    delete document;
}

guint64 shown_document(WebKitFrame* frame) {
    return reinterpret_cast<guintptr>(g_object_get_qdata(G_OBJECT(frame), g_document_key));
}

// origin "\n" address of the frame's document, or nothing. The reader is made
// once for each document the frame shows and goes with the document.
GCharPtr where_from(WebKitFrame* frame) {
    auto* reader = static_cast<JSCValue*>(g_object_get_qdata(G_OBJECT(frame), g_reader_key));
    if (!reader) {
        GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, g_reader_world));
        if (!context)
            return nullptr;
        reader = jsc_context_evaluate(context.get(),
                                      "(function () { return location.origin + \"\\n\" + location.href; })", -1);
        if (!reader)
            return nullptr;
        g_object_set_qdata_full(G_OBJECT(frame), g_reader_key, reader, g_object_unref);
    }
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
    auto* request = g_strconcat(where.get(), "\n", request_detail.get(), nullptr);
    webkit_web_page_send_message_to_view(page.get(),
                                         webkit_user_message_new(kCallMessage, g_variant_new_take_string(request)),
                                         nullptr, replied, g_object_ref(on_reply));
}

void document_started(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    auto* document = new Document;
    g_weak_ref_init(&document->frame, frame);
    g_weak_ref_init(&document->page, page);
    document->number = g_next_document++;
    g_object_set_qdata(G_OBJECT(frame), g_document_key, reinterpret_cast<gpointer>(guintptr(document->number)));
    g_object_set_qdata(G_OBJECT(frame), g_reader_key, nullptr);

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

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_document_key = g_quark_from_static_string("zelvo-document");
    g_reader_key = g_quark_from_static_string("zelvo-reader");
    g_reader_world = webkit_script_world_new();
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(document_started),
                     nullptr);
}
