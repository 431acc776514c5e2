#pragma once

#include "editor/widgets/IconButton.h"
#include "editor/widgets/Segmented.h"
#include "editor/widgets/Switch.h"

#include <JuceHeader.h>

#include <cstdint>
#include <functional>
#include <memory>

class PluvikonAudioProcessor;

// The settings card that the editor lays over the weather scene: the two parameter sliders, the freeze
// switch, the place with the city search and the UI language. The editor shows and hides it; its tick
// writes the place name and the freeze switch's state and opens the candidate menu under the city box.
//
// The controls act through the command functions below, which run on the message thread. Those that talk to
// the weather service or the processor are defined in SettingsCommands.cpp; the card itself only installs
// them on its controls.
class SettingsPanel : public juce::Component
{
public:
    explicit SettingsPanel (PluvikonAudioProcessor& processor);
    ~SettingsPanel() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Sets every language-dependent text and font of the card and selects the language segment.
    void updateTexts();

    //==============================================================================
    // Commands, each installed on one control by the constructor.
    void searchRequested();            // Return in the city box, or Set
    void submitSearch();               // the search request behind searchRequested
    void candidateChosen (int result); // the candidate menu closed: 0 dismissed, else the item id (index + 1)
    void autoLocateClicked();
    void refreshClicked();
    void languageChanged (int index); // 0 automatic, 1 English, 2 Japanese
    void freezeClicked();             // the switch's toggle state is already flipped
    void closeClicked();
    void searchTextChanged();

    //==============================================================================
    struct ParamRow
    {
        juce::Label label;
        juce::Slider slider;
        // Declared last so that it is destroyed first, while its slider still exists.
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    std::function<void()> onClose;

    int searchTextTop = -1;          // the top indent last given to the city box
    int lastCandidateSerial = 0;     // candidate serial of the last menu shown (written by the editor's tick)
    std::uint32_t popupDeadline = 0; // millisecond counter until which a candidate menu may open

    PluvikonAudioProcessor& processor;

    ParamRow influenceRow;
    ParamRow mixRow;
    juce::Label locationLabel;
    juce::Label placeLabel;
    juce::Label languageLabel;
    juce::Label freezeLabel;
    juce::Label freezeHint;
    Pvk::Switch freezeSwitch;
    juce::TextEditor cityBox;
    juce::TextButton setButton;
    juce::TextButton autoButton;
    juce::TextButton refreshButton;
    Pvk::Segmented languageSelector;
    Pvk::IconButton closeButton { 1 };

private:
    void setupSlider (ParamRow& row, const char* parameterId, const juce::String& suffix);
    void addSectionLabel (juce::Label& label);
    void centreSearchText();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
