#pragma once

#include <JuceHeader.h>

// Mouse events from JUCE's main mouse source, handed straight to a component's handlers: the component sees
// what a window would deliver, without needing one.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      bool draggedSinceDown = false,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                             1, draggedSinceDown);
}

// A press and release at one point, as a plain click.
inline void clickAt (juce::Component& component, juce::Point<float> position)
{
    component.mouseDown (mouseEventAt (component, position));
    component.mouseUp (mouseEventAt (component, position));
}

// Through juce::Component, where the handlers are public (juce::Button makes its overrides protected).
inline void sendMouseEnter (juce::Component& c, juce::Point<float> p)
{
    c.mouseEnter (mouseEventAt (c, p));
}

inline void sendMouseExit (juce::Component& c, juce::Point<float> p)
{
    c.mouseExit (mouseEventAt (c, p));
}

inline void sendMouseDown (juce::Component& c, juce::Point<float> p)
{
    c.mouseDown (mouseEventAt (c, p));
}

inline void sendMouseUp (juce::Component& c, juce::Point<float> p)
{
    c.mouseUp (mouseEventAt (c, p));
}

inline bool sendKey (juce::Component& c, const juce::KeyPress& key)
{
    return c.keyPressed (key);
}
