#pragma once

#include <dlfcn.h>

// Xvfb runs no window manager, so atoms such as WM_STATE do not exist and a window's first property calls
// fail with BadAtom. A plug-in build of JUCE installs no X error handler of its own (only a standalone JUCE
// app does), and a loaded module's JUCE puts Xlib's default back when it shuts down; Xlib's default handler
// ends the process on any error. A test that makes windows installs this one first. The function is taken
// from the libX11 that JUCE loads at run time, so the tests need no X11 link of their own.
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    static void* const library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr)
        return;

    if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
        setHandler ([] (void*, void*) { return 0; });
}
