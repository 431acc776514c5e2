#pragma once

#include <JuceHeader.h>

#include <functional>

namespace Pvk
{
// A right-aligned line of text that underlines itself under the mouse and opens its web address in the
// default browser when clicked. Only the drawn text takes the mouse; elsewhere it passes to what lies behind.
class LinkText : public juce::Component
{
public:
    LinkText (juce::String textToShow, juce::String address);
    ~LinkText() override;

    juce::String text;
    juce::String url;

    // How the address is opened; the default browser unless replaced (tests must not start one).
    std::function<void (const juce::URL&)> openInBrowser;

    bool isHovered() const noexcept { return hovered; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

private:
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkText)
};
} // namespace Pvk
