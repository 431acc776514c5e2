#include "EditorTestSupport.h"

#include "editor/LookAndFeel.h"
#include "editor/Palette.h"
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"

#include <cmath>
#include <functional>
#include <typeinfo>

namespace
{
using Editor = PluvikonAudioProcessorEditor;
using EditorWindow = EditorTest;

juce::Rectangle<int> areaInWindow (Editor& editor, juce::Component& child)
{
    return editor.getLocalArea (&child, child.getLocalBounds());
}

int settingsButtonWidthFor (const juce::String& text)
{
    return 28 + (int) std::ceil (makeUiFont (0, 12.5f).getStringWidthFloat (text));
}
} // namespace

TEST_F (EditorWindow, OpensAtTheDesignSizeWithTheCardHiddenAndItsSizeRules)
{
    auto& editor = openEditor();

    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 364);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_TRUE (processor.hasEditor());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 600.0 / 364.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 400);
    EXPECT_EQ (constrainer->getMinimumHeight(), 242);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 728);

    // The content is the one child besides JUCE's corner resizer, and holds the rest from the bottom up.
    EXPECT_EQ (editor.content.getParentComponent(), &editor);
    const juce::Component* expectedOrder[] = { &editor.weatherPanel, &editor.settingsButton, &editor.caption,
                                               &editor.footerLink, &editor.settingsPanel };
    ASSERT_EQ (editor.content.getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (editor.content.getChildComponent (i), expectedOrder[i]) << "child " << i;

    EXPECT_FALSE (editor.settingsPanel.isVisible());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (editor.content.getChildComponent (i)->isVisible()) << "child " << i;

    EXPECT_EQ (editor.settingsButton.text, "Settings");
    EXPECT_EQ (editor.lastLanguageSerial, uiLanguageSerial.load());
    EXPECT_EQ (&editor.weatherPanel.getLookAndFeel(), &editor.lookAndFeel);
}

// The design is scaled by the window's width alone; every child keeps its design position.
TEST_F (EditorWindow, ScalesTheDesignAsAWholeToTheWindowsWidth)
{
    auto& editor = openEditor();

    const struct
    {
        int width, height;
        float scale;
    } cases[] = {
        { 400, 242, 2.0f / 3.0f }, { 1200, 728, 2.0f }, { 600, 364, 1.0f },
        { 900, 364, 1.5f }, // a host forcing another shape: the bottom of the content is cut off
        { 600, 500, 1.0f }, // taller than the content: nothing is painted below it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setSize (c.width, c.height);

        EXPECT_FLOAT_EQ (editor.content.getTransform().mat01, 0.0f);
        EXPECT_FLOAT_EQ (editor.content.getTransform().mat10, 0.0f);
        EXPECT_FLOAT_EQ (editor.content.getTransform().mat00, c.scale);
        EXPECT_FLOAT_EQ (editor.content.getTransform().mat11, c.scale);
        EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (0, 0, 600, 364));

        const struct
        {
            juce::Component* child;
            juce::Rectangle<int> design;
        } children[] = {
            { &editor.weatherPanel, { 16, 12, 568, 292 } },
            { &editor.settingsPanel, { 16, 12, 568, 292 } },
            { &editor.settingsButton, { 16, 316, settingsButtonWidthFor ("Settings"), 32 } },
            { &editor.caption, { 304, 314, 280, 16 } },
            { &editor.footerLink, { 304, 331, 280, 15 } },
        };
        for (const auto& child : children)
        {
            EXPECT_EQ (child.child->getBounds(), child.design);
            const auto expected = child.design.toFloat() * c.scale;
            const auto actual = areaInWindow (editor, *child.child);
            EXPECT_NEAR (actual.getX(), expected.getX(), 1.0);
            EXPECT_NEAR (actual.getY(), expected.getY(), 1.0);
            EXPECT_NEAR (actual.getRight(), expected.getRight(), 1.0);
            EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1.0);
        }
    }
}

// The background is a vertical gradient from surfaceTop at the top of the design to bg at its bottom; below
// the content of a window taller than the design nothing is painted.
TEST_F (EditorWindow, PaintsTheBackgroundGradientAndNothingBelowTheContent)
{
    auto& editor = openEditor();
    editor.setSize (600, 500);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto top = image.getPixelAt (4, 0);
    const auto bottom = image.getPixelAt (4, 363);
    const auto expectNear = [] (juce::Colour actual, juce::Colour expected)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 1);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1);
        EXPECT_EQ (actual.getAlpha(), 255);
    };
    expectNear (top, Pvk::Palette::surfaceTop);
    expectNear (bottom, Pvk::Palette::bg);
    EXPECT_EQ (image.getPixelAt (4, 180), image.getPixelAt (590, 180)) << "the gradient is vertical";
    EXPECT_EQ (image.getPixelAt (4, 420).getAlpha(), 0);
}

// What a click at a point of the window reaches, at two scales: the caption takes none, so a click on the
// product name goes to what lies beneath it.
TEST_F (EditorWindow, ClicksReachTheChildrenThroughTheScaleAndNeverTheCaption)
{
    auto& editor = openEditor();
    editor.setVisible (true);

    for (const float scale : { 1.0f, 2.0f })
    {
        editor.setSize ((int) (600 * scale), (int) (364 * scale));
        const auto at = [&] (int x, int y)
        { return editor.getComponentAt (juce::Point<int> ((int) (x * scale), (int) (y * scale))); };

        EXPECT_EQ (at (300, 150), &editor.weatherPanel);
        EXPECT_EQ (at (30, 330), &editor.settingsButton);
        EXPECT_EQ (at (400, 322), &editor.content) << "the caption passed the click on";
        EXPECT_EQ (at (580, 338), &editor.footerLink);
    }
}

TEST_F (EditorWindow, SettingsButtonTogglesAndCloseButtonHides)
{
    auto& editor = openEditor();
    auto& card = editor.settingsPanel;

    editor.settingsButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (card.isVisible());
    EXPECT_EQ (editor.content.getChildComponent (editor.content.getNumChildComponents() - 1), &card);

    editor.settingsButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (card.isVisible()) << "the settings button closes an open card";

    // The header's click, which also moves the caret, needs a window: the window tests take it.
    editor.settingsButton.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (card.isVisible());

    card.closeButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (card.isVisible());

    card.closeButton.triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (card.isVisible()) << "the close cross never opens the card";
}

// When the window gains the X focus back, JUCE hands the keyboard focus to whatever component held it last;
// so only the city box may ever hold it, and no control's click may move it.
TEST_F (EditorWindow, OnlyTheCityBoxTakesTheKeyboardFocusAndNoControlsClickMovesIt)
{
    service->publishOffline(); // the freeze switch is enabled, and a disabled one would never want the focus
    auto& editor = openEditor();
    auto& cityBox = editor.settingsPanel.cityBox;
    editor.toggleSettings (false);
    ASSERT_TRUE (editor.settingsPanel.freezeSwitch.isEnabled());
    EXPECT_TRUE (cityBox.getWantsKeyboardFocus());

    int controls = 0;
    std::function<void (juce::Component&)> check = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (child == &cityBox)
                continue;

            SCOPED_TRACE (juce::String (typeid (*child).name()) + " at " + child->getBounds().toString());
            EXPECT_FALSE (child->getWantsKeyboardFocus());

            const bool control = dynamic_cast<juce::Button*> (child) != nullptr ||
                                 dynamic_cast<juce::Slider*> (child) != nullptr ||
                                 dynamic_cast<Pvk::Segmented*> (child) != nullptr ||
                                 dynamic_cast<Pvk::LinkText*> (child) != nullptr;
            if (control)
            {
                ++controls;
                EXPECT_FALSE (child->getMouseClickGrabsKeyboardFocus());
            }
            check (*child);
        }
    };
    check (editor);

    EXPECT_EQ (controls, 10) << "the settings button, the link and the card's eight controls";
}

TEST_F (EditorWindow, RelabelsAndResizesTheSettingsButtonOnTheTickAfterALanguageChange)
{
    auto& editor = openEditor();
    const auto englishWidth = editor.settingsButton.getWidth();
    EXPECT_EQ (englishWidth, settingsButtonWidthFor ("Settings"));

    UiLanguage::set (LanguageModes::japanese);
    EXPECT_EQ (editor.settingsButton.text, "Settings") << "nothing changes before the tick";

    editor.timerCallback();
    const auto japanese = juce::String (juce::CharPointer_UTF8 ("\xe8\xa8\xad\xe5\xae\x9a"));
    EXPECT_EQ (editor.settingsButton.text, japanese);
    EXPECT_EQ (editor.settingsButton.getWidth(), settingsButtonWidthFor (japanese));
    EXPECT_NE (editor.settingsButton.getWidth(), englishWidth);
    EXPECT_EQ (editor.settingsPanel.influenceRow.label.getText(), tr (35));
    EXPECT_EQ (editor.settingsPanel.setButton.getButtonText(), tr (39));
    EXPECT_EQ (editor.lastLanguageSerial, uiLanguageSerial.load());
}

TEST_F (EditorWindow, ClosingAndReopeningStartsAFreshEditorWhileTheServiceRuns)
{
    // A service with its thread, shared as every instance shares it.
    service = std::make_shared<WeatherService> (closedServiceConfig());
    processor.service = service;

    openEditor().toggleSettings (false);
    EXPECT_TRUE (service->isThreadRunning()) << "opening the editor starts the service";
    EXPECT_EQ (processor.getActiveEditor(), window.get());

    window.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_TRUE (service->isThreadRunning()) << "closing the editor leaves the service running";

    auto& reopened = openEditor();
    EXPECT_FALSE (reopened.settingsPanel.isVisible());
    EXPECT_TRUE (service->isThreadRunning());
}

// Several instances each with an open editor: every editor shows the one shared service.
TEST (EditorInstances, EveryOpenEditorShowsTheOneSharedService)
{
    const UiLanguage english;
    auto service = std::make_shared<WeatherService> (closedServiceConfig());
    service->startWithoutThread();

    PluvikonAudioProcessor first, second;
    first.service = second.service = service;
    PluvikonAudioProcessorEditor firstEditor (first), secondEditor (second);

    WeatherObservation hot;
    hot.temperature = 31.0f;
    service->currentObservation.store (hot);
    service->publishLiveWeather (hot, juce::Time::currentTimeMillis());
    Location place;
    place.valid = true;
    place.name = "Naha";
    place.source = "auto";
    service->publishPlace (place, false, true, true);

    for (auto* window : { &firstEditor, &secondEditor })
    {
        window->timerCallback();
        EXPECT_EQ (window->weatherPanel.statusText, "LIVE   updated 0 min ago");
        EXPECT_EQ (window->weatherPanel.placeText, "Naha");
        EXPECT_FLOAT_EQ (window->weatherPanel.observation.temperature, 31.0f);
    }
}
