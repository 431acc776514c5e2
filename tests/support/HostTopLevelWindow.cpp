// Kept apart from JUCE's headers: Xlib's macros (None, Bool, Status) collide with them.
#include "support/HostTopLevelWindow.h"

#include <X11/Xlib.h>

#include <cstdint>

struct HostTopLevelWindow::Connection
{
    Display* display = nullptr;
    Window window = 0;
};

HostTopLevelWindow::HostTopLevelWindow (int width, int height)
{
    auto* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const auto screen = DefaultScreen (display);
    const auto window =
        XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height,
                             0, BlackPixel (display, screen), BlackPixel (display, screen));
    XMapWindow (display, window);
    XSync (display, False);
    x.reset (new Connection { display, window });
}

HostTopLevelWindow::~HostTopLevelWindow()
{
    if (x == nullptr)
        return;

    XDestroyWindow (x->display, x->window);
    XCloseDisplay (x->display);
}

void* HostTopLevelWindow::nativeHandle() const noexcept
{
    return x != nullptr ? reinterpret_cast<void*> ((std::uintptr_t) x->window) : nullptr;
}

void HostTopLevelWindow::setMapped (void* window, bool mapped)
{
    if (x == nullptr || window == nullptr)
        return;

    const auto id = (Window) reinterpret_cast<std::uintptr_t> (window);
    if (mapped)
        XMapWindow (x->display, id);
    else
        XUnmapWindow (x->display, id);

    // The server has done it when this returns, as it has for a host that goes back to its event loop.
    XSync (x->display, False);
}
