#pragma once

#include <JuceHeader.h>

namespace Pvk
{
// Keeps the keyboard focus away from a control that needs no keys, also when it is clicked. The city box is
// then the only part of the editor that ever holds the focus. That matters under window managers that move
// the X focus to the host's top-level window on every click: when the plug-in's window gets it back, JUCE
// hands the keyboard focus to the component that held it last, and a button that had taken it on its click
// would take it (and every typed key) from the city box that the user has just clicked.
inline void takeNoKeyboardFocus (juce::Component& control)
{
    control.setWantsKeyboardFocus (false);
    control.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace Pvk
