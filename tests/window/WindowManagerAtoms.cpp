// Kept apart from JUCE's headers: Xlib's macros (None, Bool, Status) collide with them.
#include <X11/Xlib.h>

#include <initializer_list>

// A bare virtual X server has no window manager, so the atoms that one would create do not exist yet. JUCE 7
// sets WM_PROTOCOLS on every window without checking that it found that atom, and Xlib's default error
// handler then ends the process. The connection stays open so that the server keeps the atoms.
void internWindowManagerAtoms()
{
    static Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
}
