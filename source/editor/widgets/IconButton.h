#pragma once

#include <JuceHeader.h>

namespace Pvk
{
// A pill-shaped button showing a small vector icon, a text, or both, centred as one group. Clicks reach the
// owner through juce::Button::onClick.
class IconButton : public juce::Button
{
public:
    static constexpr int noIcon = 0;
    static constexpr int closeCross = 1;

    explicit IconButton (int iconKind);
    ~IconButton() override;

    const int icon;

    // Written by the owner, which then repaints the button; the juce::Button text is not used.
    juce::String text;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace Pvk
