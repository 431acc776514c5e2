// JUCE declares its X11 classes only for a file that asks for Xlib's headers, whose macros (None, Bool,
// Status) would collide with the rest of JUCE: this file includes the GUI module alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/WindowVisibility.h"

namespace platform
{
namespace
{
// juce::Component::isShowing without its look at the window, which would cost another round trip to the
// server for less than the map state tells: a minimised window is unmapped too.
bool isVisibleUpToItsWindow (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}
} // namespace

bool isShownOnScreen (const juce::Component& component)
{
    if (!isVisibleUpToItsWindow (component))
        return false;

    auto* const peer = component.getPeer();
    auto* const windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;

    // libX11 is loaded at run time, as JUCE itself loads it; the module links no X library.
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes {};
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window,
                                                               &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
}
} // namespace platform
