#pragma once

#include <JuceHeader.h>

#include <functional>

namespace Pvk
{
// A row of equal segments of which exactly one is selected. A click on another segment selects it and reports
// it through onChange; setSelected changes the selection without reporting.
class Segmented : public juce::Component
{
public:
    Segmented();
    ~Segmented() override;

    std::function<void (int)> onChange;

    void setItems (const juce::StringArray& newItems);
    void setSelected (int index);

    const juce::StringArray& getItems() const noexcept { return items; }
    int getSelected() const noexcept { return selected; }
    int getHovered() const noexcept { return hovered; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int segmentAt (int x) const;

    juce::StringArray items;
    int selected = 0;
    int hovered = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
} // namespace Pvk
