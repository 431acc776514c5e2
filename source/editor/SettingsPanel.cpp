/*
 * Lays out, paints and labels the settings card that lies over the weather scene. The constructor
 * wires each control to a command handler and binds the two sliders to processor parameters
 * through attachments. It ends with updateTexts, which the editor also calls after a language
 * change to refresh fonts and labels. resized stacks the rows from the top and re-centres the city
 * box's text vertically whenever its height or font may have moved. While the box is empty,
 * paintOverChildren draws a placeholder over it, and each edit repaints just the box's area so the
 * placeholder appears and disappears.
 */
#include "editor/SettingsPanel.h"

#include "editor/LookAndFeel.h"
#include "editor/Palette.h"
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"
#include "editor/widgets/KeyboardFocus.h"
#include "engine/PluginProcessor.h"
#include "shared/LanguageMode.h"

#include <algorithm>
#include <cmath>

namespace
{
// Font style flags passed to makeUiFont.
constexpr int plain = 0;
constexpr int bold = 1;

// Rows of the text table.
constexpr int rowSettings = 34;
constexpr int rowInfluence = 35;
constexpr int rowMix = 36;
constexpr int rowLocation = 37;
constexpr int rowCityPlaceholder = 38;
constexpr int rowSet = 39;
constexpr int rowAuto = 40;
constexpr int rowRefresh = 41;
constexpr int rowLanguage = 42;
constexpr int rowLanguageAuto = 43;
constexpr int rowFreeze = 44;
constexpr int rowFreezeHint = 45;

// Alpha for secondary text: the freeze hint, version line and placeholder.
constexpr juce::uint8 dimmedAlpha = 0xb2;
// The same left indent goes to the city box's text and to the placeholder, so both start at one x.
constexpr int cityTextLeftIndent = 10;

void setFontIfChanged (juce::Label& label, const juce::Font& font)
{
    if (label.getFont() != font)
        label.setFont (font);
}
} // namespace

SettingsPanel::SettingsPanel (PluvikonAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    // When the window gets the X focus back with nothing focused, JUCE gives the keyboard focus to the first
    // component of the window that wants it. A container of its own keeps the city box out of that search, so
    // that only a click into the box or on the scene's header puts the caret there.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    // The parameter ids must exist in the processor's parameter tree, since the attachment and the
    // non-finite guard both look them up.
    setupSlider (influenceRow, "influence", " %");
    setupSlider (mixRow, "mix", " %");

    freezeLabel.setColour (juce::Label::textColourId, Pvk::Palette::textDim);
    freezeHint.setColour (juce::Label::textColourId, Pvk::Palette::textDim.withAlpha (dimmedAlpha));
    freezeSwitch.onClick = [this] { freezeClicked(); };
    addAndMakeVisible (freezeLabel);
    addAndMakeVisible (freezeHint);
    addAndMakeVisible (freezeSwitch);

    addSectionLabel (locationLabel);

    placeLabel.setFont (makeUiFont (plain, 12.0f));
    placeLabel.setColour (juce::Label::textColourId, Pvk::Palette::textDim);
    placeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (placeLabel);

    // Return in the box and the Set button run the same search path.
    cityBox.onReturnKey = [this] { searchRequested(); };
    cityBox.setFont (makeUiFont (plain, 13.0f));
    cityBox.onTextChange = [this] { searchTextChanged(); };
    addAndMakeVisible (cityBox);

    // Read by LookAndFeel::drawButtonBackground to draw the accent body; the dark text colour
    // stays readable on it.
    setButton.getProperties().set ("pvkPrimary", true);
    setButton.setColour (juce::TextButton::textColourOffId, Pvk::Palette::bg);
    setButton.onClick = [this] { searchRequested(); };
    autoButton.onClick = [this] { autoLocateClicked(); };
    refreshButton.onClick = [this] { refreshClicked(); };
    // These three and the sliders take no focus, so the city box is the card's only part that
    // does.
    for (auto* button : { &setButton, &autoButton, &refreshButton })
        Pvk::takeNoKeyboardFocus (*button);
    addAndMakeVisible (setButton);
    addAndMakeVisible (autoButton);
    addAndMakeVisible (refreshButton);

    addSectionLabel (languageLabel);

    languageSelector.onChange = [this] (int index) { languageChanged (index); };
    addAndMakeVisible (languageSelector);
    closeButton.onClick = [this] { closeClicked(); };
    addAndMakeVisible (closeButton);

    // Runs last, after every child exists, so the first texts and fonts are set on all of them.
    updateTexts();
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::setupSlider (ParamRow& row, const char* parameterId, const juce::String& suffix)
{
    row.label.setColour (juce::Label::textColourId, Pvk::Palette::textDim);

    row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // A read-only text box 64 × 20 on the right shows the value with its suffix.
    row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 20);
    row.slider.setTextValueSuffix (suffix);
    row.slider.setTextBoxIsEditable (false);
    Pvk::takeNoKeyboardFocus (row.slider);

    addAndMakeVisible (row.label);
    addAndMakeVisible (row.slider);

    // The earlier attachment goes before the new one takes the slider over.
    row.attachment.reset();
    row.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, parameterId, row.slider);

    // The attachment hands the slider the value a host set, also one that is no number, which the parameter
    // refuses. Left in the slider it would show as "nan" and, through the slider's own value listener, post
    // itself to the message thread again and again; the slider shows what the parameter kept instead.
    row.slider.onValueChange =
        [&slider = row.slider, parameter = processor.parameters.getParameter (parameterId)]
    {
        // Only a non-finite value is replaced; finite values pass through untouched.
        if (!std::isfinite (slider.getValue()))
            slider.setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
    };
}

void SettingsPanel::addSectionLabel (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, Pvk::Palette::accent);
    addAndMakeVisible (label);
}

// setFontIfChanged calls setFont only when the font differs.
void SettingsPanel::updateTexts()
{
    const auto body = makeUiFont (plain, 12.0f);
    const auto heading = makeUiFont (bold, 12.5f);

    setFontIfChanged (influenceRow.label, body);
    influenceRow.label.setText (tr (rowInfluence), juce::dontSendNotification);
    setFontIfChanged (mixRow.label, body);
    mixRow.label.setText (tr (rowMix), juce::dontSendNotification);
    setFontIfChanged (freezeLabel, body);
    freezeLabel.setText (tr (rowFreeze), juce::dontSendNotification);
    setFontIfChanged (freezeHint, makeUiFont (plain, 11.0f));
    freezeHint.setText (tr (rowFreezeHint), juce::dontSendNotification);
    setFontIfChanged (locationLabel, heading);
    locationLabel.setText (tr (rowLocation), juce::dontSendNotification);
    setFontIfChanged (placeLabel, body);

    // Only text typed from now on takes the font; the height enters the centring of the text.
    const auto cityFont = makeUiFont (plain, 13.0f);
    if (cityBox.getFont() != cityFont)
        cityBox.setFont (cityFont);
    // Re-centred after a possible font change, since the font height enters the result.
    centreSearchText();

    setButton.setButtonText (tr (rowSet));
    autoButton.setButtonText (tr (rowAuto));
    refreshButton.setButtonText (tr (rowRefresh));

    setFontIfChanged (languageLabel, heading);
    languageLabel.setText (tr (rowLanguage), juce::dontSendNotification);

    // The item order must match the language mode indices 0..2 that languageChanged clamps to;
    // only the first label is translated.
    languageSelector.setItems (
        { tr (rowLanguageAuto), "English", juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e") });
    // The selection follows the shared UI language mode.
    languageSelector.setSelected (uiLanguageMode.load());

    repaint();
}

void SettingsPanel::centreSearchText()
{
    const auto border = cityBox.getBorder();
    // The top indent centres one line of text inside the box's inner height. A 30 px box with 1 px
    // borders and a font 13 px high gives (30 − 2 − 13) / 2 = 7; a box too small for the font
    // gives 0.
    const auto fontHeight = (int) std::ceil (cityBox.getFont().getHeight());
    const auto top =
        std::max (0, (cityBox.getHeight() - border.getTop() - border.getBottom() - fontHeight) / 2);

    // searchTextTop caches the last indent, so setIndents runs only on a real change.
    if (top == searchTextTop)
        return;

    searchTextTop = top;
    cityBox.setIndents (cityTextLeftIndent, top);
}

void SettingsPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // A 28 px square close button, 20 px in from the right edge.
    closeButton.setBounds (w - 48, 14, 28, 28);

    // 20 px margins at both sides; the width never goes negative on a narrow card.
    juce::Rectangle<int> area (20, 0, std::max (w - 40, 0), h);
    // The top 50 px are left for the title that paint draws.
    area.removeFromTop (50);

    const auto layoutParamRow = [] (ParamRow& row, juce::Rectangle<int> band)
    {
        row.label.setBounds (band.removeFromLeft (140));
        row.slider.setBounds (band);
    };

    layoutParamRow (influenceRow, area.removeFromTop (26));
    area.removeFromTop (4);
    layoutParamRow (mixRow, area.removeFromTop (26));
    area.removeFromTop (4);

    {
        auto band = area.removeFromTop (26);
        freezeLabel.setBounds (band.removeFromLeft (140));
        const auto piece = band.removeFromLeft (40);
        // Centres the 40 × 22 switch in its 40 px piece and in the 26 px band: 2 px down from the
        // band's top.
        freezeSwitch.setBounds (piece.getX() + (piece.getWidth() - 40) / 2,
                                band.getY() + (band.getHeight() - 22) / 2, 40, 22);
        band.removeFromLeft (10);
        freezeHint.setBounds (band);
    }
    area.removeFromTop (16);

    {
        auto band = area.removeFromTop (20);
        locationLabel.setBounds (band.removeFromLeft (110));
        placeLabel.setBounds (band);
    }
    area.removeFromTop (6);

    {
        auto band = area.removeFromTop (30);
        // Buttons are taken from the right in turn; the city box gets whatever width is left.
        refreshButton.setBounds (band.removeFromRight (74));
        band.removeFromRight (6);
        autoButton.setBounds (band.removeFromRight (92));
        band.removeFromRight (6);
        setButton.setBounds (band.removeFromRight (64));
        band.removeFromRight (6);
        cityBox.setBounds (band);
        // The box's height may have changed, and it enters the centring.
        centreSearchText();
    }
    area.removeFromTop (18);

    languageLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (6);
    languageSelector.setBounds (area.removeFromTop (30).removeFromLeft (300));
}

void SettingsPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Nearly opaque, so the scene stays faintly visible behind the card.
    g.setColour (Pvk::Palette::menuBg.withAlpha ((juce::uint8) 0xf7));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1f));
    // Half-pixel inset so the 1 px outline falls on pixel centres; max keeps it from turning
    // negative.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 16.0f, 1.0f);

    g.setColour (Pvk::Palette::text);
    g.setFont (makeUiFont (bold, 15.0f));
    g.drawText (tr (rowSettings), 20, 14, 240, 28, juce::Justification::centredLeft, false);

    g.setColour (Pvk::Palette::textDim.withAlpha (dimmedAlpha));
    g.setFont (makeUiFont (plain, 11.0f));
    // The version line sits 20 px in from the bottom-right corner.
    g.drawText (juce::String ("V") + JucePlugin_VersionString, getWidth() - 140, getHeight() - 28, 120, 16,
                juce::Justification::centredRight, false);
}

void SettingsPanel::paintOverChildren (juce::Graphics& g)
{
    // The placeholder shows only while the box is empty.
    if (cityBox.getText().isNotEmpty())
        return;

    g.setColour (Pvk::Palette::textDim.withAlpha (dimmedAlpha));
    g.setFont (makeUiFont (plain, 13.0f));

    const auto box = cityBox.getBounds();
    const auto left = cityBox.getBorder().getLeft();
    // Starts after the box's left border plus the same indent as the typed text, so it lines up
    // with it.
    g.drawText (tr (rowCityPlaceholder), box.getX() + left + cityTextLeftIndent, box.getY(),
                box.getWidth() - left - 16, box.getHeight(), juce::Justification::centredLeft, true);
}

void SettingsPanel::searchRequested()
{
    submitSearch();
}

void SettingsPanel::closeClicked()
{
    // onClose may be unset; the editor sets it to hide the card.
    if (onClose)
        onClose();
}

void SettingsPanel::searchTextChanged()
{
    // Only the part of the box inside the card is repainted, enough to show or clear the
    // placeholder.
    const auto area = cityBox.getBounds().getIntersection (getLocalBounds());
    if (!area.isEmpty())
        repaint (area);
}
