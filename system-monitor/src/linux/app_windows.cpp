// The processes behind the windows the window manager lists.
#include "system-monitor/src/host.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

// Last: Xlib defines macros (Status, None, Bool) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zelvo::system_monitor {
namespace {

struct DisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// A window may go away between listing and asking; that is no error here.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

std::vector<unsigned long> window_property(Display* d, Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        auto const* items = reinterpret_cast<unsigned long const*>(data);  // format 32 comes as long
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

}  // namespace

std::vector<std::uint32_t> app_window_pids() {
    std::vector<std::uint32_t> pids;
    char const* display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name)
        return pids;  // no X server: a Wayland session has no list to read
    std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(display_name));
    if (!display)
        return pids;
    auto const previous = XSetErrorHandler(ignore_x_error);
    Atom const client_list = XInternAtom(display.get(), "_NET_CLIENT_LIST", False);
    Atom const wm_pid = XInternAtom(display.get(), "_NET_WM_PID", False);
    for (unsigned long w : window_property(display.get(), DefaultRootWindow(display.get()), client_list, XA_WINDOW)) {
        auto pid = window_property(display.get(), static_cast<Window>(w), wm_pid, XA_CARDINAL);
        if (pid.empty() || pid[0] == 0 || pid[0] > 0xFFFFFFFFul)
            continue;
        auto id = static_cast<std::uint32_t>(pid[0]);
        if (std::find(pids.begin(), pids.end(), id) == pids.end())
            pids.push_back(id);
    }
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    return pids;
}

}  // namespace zelvo::system_monitor
