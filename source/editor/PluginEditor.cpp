#include "editor/PluginEditor.h"

#include "editor/Palette.h"
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"
#include "engine/PluginProcessor.h"
#include "service/ServiceEndpoints.h"
#include "shared/LanguageMode.h"

#include <cmath>

namespace
{
constexpr int plain = 0;
constexpr int bold = 1;
constexpr int rowSettings = 34;
constexpr int tickIntervalMs = 100;

const juce::Rectangle<int> panelBounds { 16, 12, 568, 292 };
const juce::Rectangle<int> captionBounds { 304, 314, 280, 16 };
const juce::Rectangle<int> footerLinkBounds { 304, 331, 280, 15 };
constexpr int settingsButtonX = 16;
constexpr int settingsButtonY = 316;
constexpr int settingsButtonHeight = 32;
constexpr int settingsButtonPadding = 28;

juce::String footerLinkText()
{
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 Quillmere"));
}
} // namespace

PluvikonAudioProcessorEditor::PluvikonAudioProcessorEditor (PluvikonAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse)
    , audioProcessor (processorToUse)
    , footerLink (footerLinkText(), makerWebAddress)
    , settingsPanel (processorToUse)
{
    audioProcessor.service->ensureStarted();

    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);

    content.addAndMakeVisible (weatherPanel);
    weatherPanel.onHeaderClick = [this] { toggleSettings (true); };

    settingsButton.onClick = [this] { toggleSettings (false); };
    content.addAndMakeVisible (settingsButton);
    content.addAndMakeVisible (caption);
    content.addAndMakeVisible (footerLink);

    settingsPanel.onClose = [this] { settingsPanel.setVisible (false); };
    content.addChildComponent (settingsPanel);

    setResizable (true, true);
    setResizeLimits (400, 242, 1200, 728);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);

    lastLanguageSerial = uiLanguageSerial.load();
    updateLanguage();

    // The first paint already shows what the service knows.
    timerCallback();
    startTimer (tickIntervalMs);
}

PluvikonAudioProcessorEditor::~PluvikonAudioProcessorEditor()
{
    stopTimer();

    // Only this module's menus are affected, and of those only a candidate menu can be open.
    if (candidateMenu != nullptr)
        juce::PopupMenu::dismissAllActiveMenus();

    setLookAndFeel (nullptr);
}

void PluvikonAudioProcessorEditor::resized()
{
    // The height plays no part: the fixed aspect ratio keeps it at 364 times the scale, and a host that
    // forces another shape gets the content scaled by the width alone.
    const auto scale = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (scale, scale));
    content.setBounds (0, 0, designWidth, designHeight);
    weatherPanel.setBounds (panelBounds);
    settingsPanel.setBounds (panelBounds);
    layoutFooter();
}

void PluvikonAudioProcessorEditor::layoutFooter()
{
    auto width = settingsButtonPadding;
    if (settingsButton.text.isNotEmpty())
        width += (int) std::ceil (makeUiFont (plain, 12.5f).getStringWidthFloat (settingsButton.text));

    settingsButton.setBounds (settingsButtonX, settingsButtonY, width, settingsButtonHeight);
    caption.setBounds (captionBounds);
    footerLink.setBounds (footerLinkBounds);
}

void PluvikonAudioProcessorEditor::toggleSettings (bool openAndFocus)
{
    if (settingsPanel.isVisible() && !openAndFocus)
    {
        settingsPanel.setVisible (false);
        return;
    }

    // Without the keyboard focus: the city box is the card's only part that takes it, and only the header
    // puts the caret there.
    settingsPanel.setVisible (true);
    settingsPanel.toFront (false);

    if (openAndFocus)
        settingsPanel.cityBox.grabKeyboardFocus();
}

void PluvikonAudioProcessorEditor::updateLanguage()
{
    Pvk::applyUiTypeface (lookAndFeel);

    settingsButton.text = tr (rowSettings);
    settingsButton.repaint();

    settingsPanel.updateTexts();
    layoutFooter(); // the button's width follows its text

    sendLookAndFeelChange();
    repaint();
}

void PluvikonAudioProcessorEditor::Content::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (Pvk::Palette::surfaceTop, 0.0f, 0.0f, Pvk::Palette::bg, 0.0f,
                                             (float) getHeight(), false));
    g.fillAll();
}

bool PluvikonAudioProcessorEditor::Caption::hitTest (int, int)
{
    return false;
}

void PluvikonAudioProcessorEditor::Caption::paint (juce::Graphics& g)
{
    g.setFont (makeUiFont (bold, 12.0f));
    g.setColour (Pvk::Palette::textDim);
    g.drawText ("Pluvikon", getLocalBounds(), juce::Justification::centredRight, false);
}
