/*
 * Builds three registered snapshot pictures of stock JUCE widgets: text buttons, sliders and text
 * editors, each a column of samples in fixed sizes and states. Every builder makes fresh
 * components on each call and hands their ownership to rowOf and columnOf, which group them into
 * one component. The registration at the end ties each builder to the snapshot name it is painted
 * under.
 */
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"
#include "snapshots/Snapshots.h"

namespace
{
using Items = std::vector<std::unique_ptr<juce::Component>>;

// The height is fixed at 30 and only the width follows the label; enabled defaults to true, so
// only the disabled sample passes false.
std::unique_ptr<juce::Component> textButton (const juce::String& text, int width, bool primary,
                                             juce::Button::ButtonState state, bool enabled = true)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setBounds (0, 0, width, 30);
    button->setVisible (true);
    // The two rows of textButtons differ only in this property, so any difference between them in
    // the picture comes from it.
    button->getProperties().set ("pvkPrimary", primary);
    button->setEnabled (enabled);
    button->setState (state);
    return button;
}

std::unique_ptr<juce::Component> textButtons()
{
    Items rows;
    // Each row holds one label in its normal, over and down states, the same label disabled, then
    // two wider labels, for six buttons per row.
    for (const bool primary : { true, false })
    {
        Items row;
        for (const auto state :
             { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
            row.push_back (textButton (tr (39), 64, primary, state));
        row.push_back (textButton (tr (39), 64, primary, juce::Button::buttonNormal, false));
        row.push_back (textButton (tr (40), 92, primary, juce::Button::buttonNormal));
        row.push_back (textButton (tr (41), 74, primary, juce::Button::buttonNormal));
        rows.push_back (rowOf (std::move (row)));
    }
    return columnOf (std::move (rows));
}

std::unique_ptr<juce::Component> slider (double value, bool enabled)
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    s->setRange (0.0, 1.0);
    s->setValue (value, juce::dontSendNotification);
    s->setEnabled (enabled);
    s->setSize (388, 26);
    return s;
}

std::unique_ptr<juce::Component> sliders()
{
    Items rows;
    // Both ends of the 0 to 1 range, one point between them, and a disabled slider at 0.6 so that
    // the disabled look is seen with a partial fill.
    for (const auto& [value, enabled] : { std::pair { 0.0, true }, std::pair { 0.35, true },
                                          std::pair { 1.0, true }, std::pair { 0.6, false } })
        rows.push_back (slider (value, enabled));
    return columnOf (std::move (rows));
}

std::unique_ptr<juce::Component> textEditor (const juce::String& text, bool readOnly)
{
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setSize (280, 30);
    // The font is set before setText, since a TextEditor's font change applies to text typed
    // afterwards and not to text it already holds.
    editor->setFont (makeUiFont (juce::Font::plain, 13.0f)); // as the settings card sets it, before any text
    editor->setText (text, false);
    editor->setReadOnly (readOnly);
    return editor;
}

std::unique_ptr<juce::Component> textEditors()
{
    Items rows;
    rows.push_back (textEditor ({}, false));
    // The literal goes through CharPointer_UTF8 so its Japanese characters are read as UTF-8 and
    // not as single bytes.
    rows.push_back (textEditor (juce::String (juce::CharPointer_UTF8 ("Fuchu 府中")), false));
    rows.push_back (textEditor ("Tokyo", true));
    return columnOf (std::move (rows));
}

const SnapshotRegistration registration {
    { "laf_text_buttons", textButtons },
    { "laf_sliders", sliders },
    { "laf_text_editors", textEditors },
};
} // namespace
