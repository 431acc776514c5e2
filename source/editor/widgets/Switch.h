#pragma once

#include <JuceHeader.h>

namespace Pvk
{
// An on/off toggle drawn as a rounded track with a round knob. A click flips the toggle state before
// juce::Button::onClick runs, so the handler reads the new state.
class Switch : public juce::Button
{
public:
    Switch();

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switch)
};
} // namespace Pvk
