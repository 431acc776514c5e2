// Kept apart from JUCE's headers: Xlib's macros (None, Bool, Status) collide with them.
#include "window/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

namespace XServer
{
namespace
{
// One connection for the whole run. It stays open: the server keeps the atoms interned on it.
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

// A user's click is not instantaneous, and a window manager that grabs the button answers the press before
// the release comes.
constexpr auto buttonHeld = std::chrono::milliseconds (40);
constexpr auto betweenKeys = std::chrono::milliseconds (20);
} // namespace

void internWindowManagerAtoms()
{
    auto* const d = display();
    if (d == nullptr)
        return;

    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (d, name, False);
    XSync (d, False);
}

bool windowManagerIsRunning()
{
    auto* const d = display();
    if (d == nullptr)
        return false;

    const Atom check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &remaining, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data != nullptr)
        XFree (data);
    return found;
}

bool cameOnScreen (unsigned long window)
{
    auto* const d = display();
    if (d == nullptr || window == 0)
        return false;

    const auto start = std::chrono::steady_clock::now();
    auto nextRequest = start + std::chrono::seconds (1);
    while (std::chrono::steady_clock::now() < start + std::chrono::seconds (20))
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (d, window, &attributes) != 0 && attributes.map_state == IsViewable)
            return true;

        // Openbox, just started, sometimes lets the first map request go unanswered: the window stays
        // unmapped and unmanaged. Asked again, it maps it.
        if (std::chrono::steady_clock::now() > nextRequest && attributes.map_state == IsUnmapped)
        {
            XMapWindow (d, window);
            XFlush (d);
            nextRequest += std::chrono::seconds (1);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

ScreenPoint originOnScreen (unsigned long window)
{
    auto* const d = display();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y };
}

void click (ScreenPoint where)
{
    auto* const d = display();
    XTestFakeMotionEvent (d, -1, where.x, where.y, CurrentTime);
    XTestFakeButtonEvent (d, Button1, True, CurrentTime);
    XSync (d, False);
    std::this_thread::sleep_for (buttonHeld);
    XTestFakeButtonEvent (d, Button1, False, CurrentTime);
    XSync (d, False);
}

void type (const char* text)
{
    auto* const d = display();
    for (const char* c = text; *c != 0; ++c)
    {
        const char name[2] = { *c, 0 };
        const KeyCode key = XKeysymToKeycode (d, XStringToKeysym (name));
        if (key == 0)
            continue;

        XTestFakeKeyEvent (d, key, True, CurrentTime);
        XTestFakeKeyEvent (d, key, False, CurrentTime);
        XSync (d, False);
        std::this_thread::sleep_for (betweenKeys);
    }
}
} // namespace XServer
