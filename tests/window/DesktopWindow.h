#pragma once

#include "support/MessagePump.h"

#include <JuceHeader.h>

// A real top-level window on the (virtual) X display, for what needs one: keyboard focus, and the mouse as
// JUCE's own mouse sources track it. Mouse events enter through the window's peer, exactly where the X
// events of a real pointer would.
class DesktopWindow
{
public:
    DesktopWindow (int width, int height)
    {
        // Top left, away from the X pointer that rests in the middle of the screen.
        root.setBounds (0, 0, width, height);
        root.setOpaque (true);
        root.addToDesktop (0);
        root.setVisible (true);
        waitFor ([this] { return root.isShowing() && root.getPeer() != nullptr; });
    }

    ~DesktopWindow()
    {
        moveMouse (juce::MouseInputSource::offscreenMousePos);
        root.removeFromDesktop();
        dispatchPendingMessages();
    }

    juce::Component& content() { return root; }

    // JUCE asks the window system where the pointer is (for isMouseOver), so the pointer really moves too.
    void moveMouse (juce::Point<float> position)
    {
        if (position != juce::MouseInputSource::offscreenMousePos)
            juce::Desktop::setMousePosition (root.localPointToGlobal (position).roundToInt());
        send (position, buttons);
    }

    void pressAt (juce::Point<float> position)
    {
        moveMouse (position);
        buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (position, buttons);
    }

    void releaseAt (juce::Point<float> position)
    {
        moveMouse (position);
        buttons = juce::ModifierKeys();
        send (position, buttons);
    }

    // Gives the component the keyboard focus and waits until the window system has given it to the window.
    bool focus (juce::Component& component)
    {
        return waitFor (
            [&component]
            {
                component.grabKeyboardFocus();
                return component.hasKeyboardFocus (false);
            });
    }

    // Delivers messages until the condition holds; false after five seconds without it.
    template <typename Condition>
    static bool waitFor (Condition&& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            if (!juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (5);
        }
        return true;
    }

private:
    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        root.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                          juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation,
                                          juce::Time::currentTimeMillis());
    }

    struct Root : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    Root root;
    juce::ModifierKeys buttons;
};
