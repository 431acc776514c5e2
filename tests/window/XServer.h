#pragma once

// What the tests ask of the X server itself, on a connection of their own: whether a window is on the
// screen, and input that the server treats as a user's (XTEST), so that a window manager sees it as well.
// Xlib's macros (None, Bool, Status) collide with JUCE's headers, so this header carries neither and the
// calls live in XServer.cpp.
namespace XServer
{
struct ScreenPoint
{
    int x = 0;
    int y = 0;
};

// A bare virtual X server has no window manager, so the atoms that one would create do not exist yet. JUCE 7
// sets WM_PROTOCOLS on every window without checking that it found that atom, and Xlib's default error
// handler then ends the process.
void internWindowManagerAtoms();

// True when a window manager has announced itself on the root window.
bool windowManagerIsRunning();

// Whether a top-level window that was mapped (through its window manager's frame) came on the screen within
// twenty seconds, its map request repeated while the window manager leaves it unmapped.
bool cameOnScreen (unsigned long window);

// Where the top-left corner of a window lies on the screen.
ScreenPoint originOnScreen (unsigned long window);

// A left click: the pointer moves there, then the button goes down and up.
void click (ScreenPoint where);

// Presses and releases the key of each character in turn: lower-case letters and digits.
void type (const char* text);
} // namespace XServer
