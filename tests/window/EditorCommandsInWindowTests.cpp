// The city search's menu in a real window: the tick opens it under the city box for the user's own search,
// and the item chosen there becomes the place.
#include "EditorTestSupport.h"
#include "SettingsCommandSupport.h"

namespace
{
class EditorDisplayCommands : protected CommandServers, public EditorTest
{
protected:
    EditorDisplayCommands()
        : EditorTest (serviceConfig())
    {
    }

    // The editor on the screen with the caret in the city box, as after typing: JUCE closes the menu of a
    // window without the focus.
    PluvikonAudioProcessorEditor& showEditorAndType (const juce::String& text)
    {
        auto& shown = openEditor();
        shown.addToDesktop (0);
        shown.setVisible (true);
        shown.toggleSettings (true);
        pumpMessages (100);

        auto& card = shown.settingsPanel;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (!card.cityBox.hasKeyboardFocus (true) && juce::Time::getMillisecondCounter() < deadline)
        {
            card.cityBox.grabKeyboardFocus();
            pumpMessages (10);
        }
        EXPECT_TRUE (card.cityBox.hasKeyboardFocus (true));
        card.cityBox.setText (text, true);
        return shown;
    }

    static juce::Component* openMenu()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1
                   ? juce::Component::getCurrentlyModalComponent()
                   : nullptr;
    }
};
} // namespace

TEST_F (EditorDisplayCommands, TheThirdItemOfTheMenuBecomesThePlaceOfTheNextFetch)
{
    answerThreeFuchus();
    auto& card = showEditorAndType ("Fuchu").settingsPanel;
    card.cityBox.onReturnKey();
    service->runPass();

    pumpMessages (300); // the editor's own tick opens the menu
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);

    // Down moves to the next item, past the section header; Return chooses.
    for (int i = 0; i < 3; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (200);
    EXPECT_EQ (openMenu(), nullptr);

    service->runPass();
    const auto file = storedSettings();
    EXPECT_FALSE (file.autoLocation);
    EXPECT_DOUBLE_EQ (file.location.lat, 36.0);
    EXPECT_DOUBLE_EQ (file.location.lon, 137.0);
    EXPECT_EQ (forecast.requests().back().param ("latitude"), "36.00");
    EXPECT_EQ (service->getStatus().searchState, SearchState::Idle);

    window.reset();
    pumpMessages (50);
}

TEST_F (EditorDisplayCommands, DismissingTheMenuReturnsTheSearchToIdleAndTakesNothing)
{
    answerThreeFuchus();
    showEditorAndType ("Fuchu").settingsPanel.setButton.onClick();
    service->runPass();
    pumpMessages (300);
    ASSERT_NE (openMenu(), nullptr);

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (200);

    const auto status = service->getStatus();
    EXPECT_EQ (status.searchState, SearchState::Idle);
    EXPECT_TRUE (status.candidateLabels.isEmpty());
    service->runPass();
    EXPECT_EQ (storedSettings().location.name, "London");

    window.reset();
    pumpMessages (50);
}
