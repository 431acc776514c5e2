// The editor embedded in a host's top-level window, as a host shows it, under a window manager that gives
// the X focus to that top-level window on every click (openbox), driven by real X input. Each click makes the
// plug-in's window lose the X focus and gain it back, and JUCE then hands the keyboard focus back to the
// component that had it: typing must still reach the city box, whatever was clicked before it.
#include "EditorTestSupport.h"
#include "support/HostTopLevelWindow.h"
#include "window/DesktopWindow.h"
#include "window/XServer.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
enum class Place
{
    settingsButton,
    header,
    set,
    autoLocation,
    refresh,
    freezeSwitch,
    languageAuto,
    languageEnglish,
    languageJapanese,
    closeCross,
};

// The plug-in's view as JUCE's VST3 wrapper makes it: a window of its own inside the host's window, holding
// the editor, that comes to the front (taking the X focus) on every click.
struct PluginView : public juce::Component
{
    PluginView()
    {
        setOpaque (true);
        setBroughtToFrontOnMouseClick (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

class EditorUnderWindowManager : public EditorTest
{
protected:
    void SetUp() override
    {
        if (!XServer::windowManagerIsRunning())
            GTEST_SKIP() << "needs a window manager (ctest runs this under openbox)";

        host = std::make_unique<HostTopLevelWindow> (PluvikonAudioProcessorEditor::designWidth,
                                                     PluvikonAudioProcessorEditor::designHeight);
        ASSERT_TRUE (XServer::cameOnScreen ((unsigned long) (juce::pointer_sized_uint) host->nativeHandle()));

        auto& editor = openEditor();
        view.setSize (editor.getWidth(), editor.getHeight());
        view.addAndMakeVisible (editor);
        view.addToDesktop (0, host->nativeHandle());
        view.setVisible (true);
        ASSERT_TRUE (DesktopWindow::waitFor ([&editor] { return editor.isShowing(); }));

        // Offline, so that the freeze switch can act and takes the click.
        service->publishOffline();
        ASSERT_TRUE (
            DesktopWindow::waitFor ([&editor] { return editor.settingsPanel.freezeSwitch.isEnabled(); }));
    }

    void TearDown() override
    {
        // The plug-in's window goes before the host's window that holds it.
        window.reset();
        view.removeFromDesktop();
        pumpMessages (50);
        host.reset();
    }

    void clickOn (Place place)
    {
        auto& editor = *window;
        auto& card = editor.settingsPanel;
        const auto languageSegment = [this, &card] (int index)
        {
            const auto& selector = card.languageSelector;
            clickOn (card.languageSelector,
                     { selector.getWidth() * (2 * index + 1) / 6, selector.getHeight() / 2 });
        };

        switch (place)
        {
            case Place::settingsButton:
                return clickOn (editor.settingsButton);
            case Place::header:
                return clickOn (editor.weatherPanel, { 100, 20 });
            case Place::set:
                return clickOn (card.setButton);
            case Place::autoLocation:
                return clickOn (card.autoButton);
            case Place::refresh:
                return clickOn (card.refreshButton);
            case Place::freezeSwitch:
                return clickOn (card.freezeSwitch);
            case Place::languageAuto:
                return languageSegment (0);
            case Place::languageEnglish:
                return languageSegment (1);
            case Place::languageJapanese:
                return languageSegment (2);
            case Place::closeCross:
                return clickOn (card.closeButton);
        }
    }

    void clickOn (juce::Component& component) { clickOn (component, component.getLocalBounds().getCentre()); }

    // A real click, which the window manager sees before the plug-in does.
    void clickOn (juce::Component& component, juce::Point<int> point)
    {
        auto& editor = *window;
        const auto inEditor = editor.getLocalPoint (&component, point);
        const auto origin =
            XServer::originOnScreen ((unsigned long) (juce::pointer_sized_uint) editor.getWindowHandle());
        XServer::click ({ origin.x + inEditor.x, origin.y + inEditor.y });
        pumpMessages (150);
    }

    std::unique_ptr<HostTopLevelWindow> host;
    PluginView view;
};
} // namespace

TEST_F (EditorUnderWindowManager, TypingReachesTheCityBoxWhateverWasClickedBefore)
{
    const struct
    {
        const char* what;
        std::vector<Place> clicks;
    } cases[] = {
        { "the settings button", {} },
        { "Set", { Place::set } },
        { "Auto (IP)", { Place::autoLocation } },
        { "Refresh", { Place::refresh } },
        { "the freeze switch", { Place::freezeSwitch } },
        { "the language segments", { Place::languageJapanese, Place::languageAuto, Place::languageEnglish } },
        { "the close cross, then the settings button", { Place::closeCross, Place::settingsButton } },
        { "the settings button closing the card, then the header", { Place::settingsButton, Place::header } },
    };

    auto& card = window->settingsPanel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("after a click on ") + c.what);

        const auto cardShows = [&card]
        { return DesktopWindow::waitFor ([&card] { return card.isVisible(); }); };
        if (!card.isVisible())
            clickOn (Place::settingsButton);
        ASSERT_TRUE (cardShows());

        for (const auto place : c.clicks)
            clickOn (place);
        ASSERT_TRUE (cardShows());

        card.cityBox.clear();
        clickOn (card.cityBox);
        // On a loaded machine the window manager may still be moving the focus: the keys go out once the
        // click has reached the box (a focus taken back afterwards still leaves the text elsewhere).
        DesktopWindow::waitFor ([&card] { return card.cityBox.hasKeyboardFocus (true); });
        XServer::type ("fuchu");

        EXPECT_TRUE (DesktopWindow::waitFor ([&card] { return card.cityBox.getText() == "fuchu"; }))
            << "the box holds \"" << card.cityBox.getText() << "\"";
    }
}

// The window regains the X focus after each of these clicks, with nothing focused in it.
TEST_F (EditorUnderWindowManager, TheSettingsButtonOpensTheCardWithoutTheCaretAndControlsLeaveItOut)
{
    auto& card = window->settingsPanel;
    clickOn (Place::settingsButton);
    ASSERT_TRUE (DesktopWindow::waitFor ([&card] { return card.isVisible(); }));

    for (auto* control :
         std::initializer_list<juce::Component*> { &card.refreshButton, &card.influenceRow.slider })
        clickOn (*control);

    pumpMessages (300);
    EXPECT_FALSE (card.cityBox.hasKeyboardFocus (true));
}
