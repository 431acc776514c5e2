/*
 * Registers pictures of the editor's small widgets, each showing several of its states side by
 * side. The builders set size, visibility, enabled flag and button state directly, or feed a
 * synthetic mouse event, so each state can be painted without a real mouse or window. The rows and
 * columns come from rowOf and columnOf, which take ownership of the widgets.
 */
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"
#include "editor/widgets/IconButton.h"
#include "editor/widgets/LinkText.h"
#include "editor/widgets/Segmented.h"
#include "editor/widgets/Switch.h"
#include "snapshots/Snapshots.h"
#include "support/MouseEvents.h"

namespace
{
using Items = std::vector<std::unique_ptr<juce::Component>>;

// Builds one icon button in a forced state at the footer's width. For text measuring 40.3 units
// this gives 41 + 28 = 69, plus 20 with an icon = 89; without text it is 28 wide and, with an
// icon, also 28 high instead of 32.
std::unique_ptr<juce::Component> iconButton (int icon, const juce::String& text,
                                             juce::Button::ButtonState state = juce::Button::buttonNormal,
                                             bool enabled = true)
{
    auto button = std::make_unique<Pvk::IconButton> (icon);
    button->text = text;
    // The footer's rule: the text's width rounded up plus 28, or 28 without text.
    const int width =
        text.isEmpty() ? 28
                       : (int) std::ceil (makeUiFont (juce::Font::plain, 12.5f).getStringWidthFloat (text)) +
                             28 + (icon != 0 ? 20 : 0);
    button->setBounds (0, 0, width, icon != 0 && text.isEmpty() ? 28 : 32);
    button->setVisible (true);
    button->setEnabled (enabled);
    // Forcing the button state paints the hover or pressed look with no mouse present.
    button->setState (state);
    return button;
}

// The first row holds the text-only button in normal, over and down states and then disabled; the
// second holds the cross alone in the same three states and then the cross with text.
std::unique_ptr<juce::Component> iconButtons()
{
    Items settings, cross;
    for (const auto state :
         { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        settings.push_back (iconButton (Pvk::IconButton::noIcon, tr (34), state));
    settings.push_back (iconButton (Pvk::IconButton::noIcon, tr (34), juce::Button::buttonNormal, false));

    for (const auto state :
         { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        cross.push_back (iconButton (Pvk::IconButton::closeCross, {}, state));
    cross.push_back (iconButton (Pvk::IconButton::closeCross, tr (34)));

    Items rows;
    rows.push_back (rowOf (std::move (settings)));
    rows.push_back (rowOf (std::move (cross)));
    return columnOf (std::move (rows));
}

std::unique_ptr<juce::Component> linkText (bool hovered)
{
    auto link = std::make_unique<Pvk::LinkText> ("2026 Quillmere", "https://quillmere.example/");
    link->setSize (280, 15);
    if (hovered)
        sendMouseEnter (*link, { 270.0f, 7.0f });
    return link;
}

std::unique_ptr<juce::Component> switchIn (bool on, juce::Button::ButtonState state, bool enabled)
{
    auto toggle = std::make_unique<Pvk::Switch>();
    toggle->setBounds (0, 0, 40, 22);
    toggle->setVisible (true);
    toggle->setToggleState (on, juce::dontSendNotification);
    toggle->setEnabled (enabled);
    toggle->setState (state);
    return toggle;
}

std::unique_ptr<juce::Component> switches()
{
    Items items;
    // 2 × 2 × 2 = 8 switches, ordered enabled before disabled, then off before on, then normal
    // before over.
    for (const bool enabled : { true, false })
        for (const bool on : { false, true })
            for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver })
                items.push_back (switchIn (on, state, enabled));
    return rowOf (std::move (items));
}

// A negative hoverX means no hover; withItems false leaves the control with no segments.
std::unique_ptr<juce::Component> selector (int selected, int hoverX, bool withItems = true)
{
    auto control = std::make_unique<Pvk::Segmented>();
    control->setSize (300, 30);
    if (withItems)
        control->setItems ({ tr (43), "English", juce::String (juce::CharPointer_UTF8 ("日本語")) });
    control->setSelected (selected);
    if (hoverX >= 0)
        control->mouseMove (mouseEventAt (*control, { (float) hoverX, 15.0f }));
    return control;
}

std::unique_ptr<juce::Component> selectors()
{
    Items rows;
    // Each row selects a different segment, with the pointer near the right end (x 250), near the
    // left end (x 10) or absent.
    rows.push_back (selector (0, -1));
    rows.push_back (selector (1, 250));
    rows.push_back (selector (2, 10));
    rows.push_back (selector (0, -1, false));
    return columnOf (std::move (rows));
}

const SnapshotRegistration registration {
    { "widget_icon_button", iconButtons },
    { "widget_link_text",
      []
      {
          // The unhovered link sits above the hovered one.
          Items items;
          items.push_back (linkText (false));
          items.push_back (linkText (true));
          return columnOf (std::move (items));
      } },
    { "widget_switch", switches },
    { "widget_segmented", selectors },
};
} // namespace
