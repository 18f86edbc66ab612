// Owners for GLib objects and texts, for the backend and the web-process
// extension alike.
#pragma once

#include <glib-object.h>

#include <memory>

namespace zelvo::webview::gtk {

template <class T>
struct GObjectUnref {
    void operator()(T* object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

}  // namespace zelvo::webview::gtk
