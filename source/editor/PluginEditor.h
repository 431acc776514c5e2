#pragma once

#include "editor/LookAndFeel.h"
#include "editor/SettingsPanel.h"
#include "editor/WeatherPanel.h"
#include "editor/widgets/IconButton.h"
#include "editor/widgets/LinkText.h"

#include <JuceHeader.h>

class PluvikonAudioProcessor;
struct ServiceStatus;

// The plug-in's window: one 600 x 364 design scaled as a whole to the window's width, holding the weather
// scene, the footer and the settings card. It only polls: every 100 ms its tick copies what the service and
// the processor know into the scene and the card.
class PluvikonAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int designWidth = 600;
    static constexpr int designHeight = 364;

    explicit PluvikonAudioProcessorEditor (PluvikonAudioProcessor& processor);
    ~PluvikonAudioProcessorEditor() override;

    void resized() override;
    void timerCallback() override;

    // Relabels the window after a change of the UI language.
    void updateLanguage();
    void layoutFooter();
    // Shows or hides the settings card; openAndFocus always opens it and puts the caret into the city box.
    void toggleSettings (bool openAndFocus);

    // Steps 3 on of the tick, given the copy of the service's status that the tick took.
    void showServiceState (const ServiceStatus& status);

    // Paints the window's background; the one direct child of the editor besides the corner resizer.
    struct Content : public juce::Component
    {
        void paint (juce::Graphics& g) override;
    };

    // The product name in the footer. It never takes a click: the click goes to what lies beneath.
    struct Caption : public juce::Component
    {
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics& g) override;
    };

    PluvikonAudioProcessor& audioProcessor;
    Pvk::LookAndFeel lookAndFeel;
    Content content;
    WeatherPanel weatherPanel;
    Pvk::IconButton settingsButton { 0 };
    Caption caption;
    Pvk::LinkText footerLink;
    SettingsPanel settingsPanel;
    int lastLanguageSerial = -1;

private:
    void openCandidateMenu (const ServiceStatus& status);

    // The window of the candidate menu while it is open. JUCE notices a vanished target only when the mouse
    // moves, so the destructor closes the menu itself.
    juce::Component::SafePointer<juce::Component> candidateMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluvikonAudioProcessorEditor)
};
