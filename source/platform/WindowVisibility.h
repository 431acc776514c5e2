#pragma once

namespace juce
{
class Component;
} // namespace juce

namespace platform
{
// True when the component can be seen: it is showing and its X window is viewable, that is mapped with every
// ancestor window mapped too. A host that closes its plug-in window often just unmaps its own top-level
// window, with ours inside it, and keeps the editor; JUCE's isShowing looks only at our own window and stays
// true. One round trip to the X server.
bool isShownOnScreen (const juce::Component& component);
} // namespace platform
