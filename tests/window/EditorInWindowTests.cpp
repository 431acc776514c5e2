// The editor in a real window: mouse clicks through the window's peer, keyboard focus and pop-up menus.
#include "EditorTestSupport.h"

#include <vector>

namespace
{
constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;

// Records which component each mouse press reached.
struct PressRecorder : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent& e) override { pressed.push_back (e.eventComponent); }
    std::vector<juce::Component*> pressed;
};

// Every processor made here shares a service that reads no settings file and reaches nothing but a closed
// loopback port; the tests give their editors a service of their own besides.
struct ClosedSharedService : testing::Environment
{
    void SetUp() override { setSharedServiceConfig (closedServiceConfig()); }
};
testing::Environment* const closedSharedService = testing::AddGlobalTestEnvironment (new ClosedSharedService);

class EditorDisplay : public EditorTest
{
protected:
    PluvikonAudioProcessorEditor& showEditor (float scale)
    {
        auto& shown = openEditor();
        shown.setSize ((int) (600 * scale), (int) (364 * scale));
        shown.addToDesktop (0);
        shown.setVisible (true);
        pumpMessages (100);
        return shown;
    }

    // A left click at a point of the design, sent to the window as the system would send it.
    void clickAt (float designX, float designY)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto scale = (float) window->getWidth() / 600.0f;
        const juce::Point<float> position (designX * scale, designY * scale);
        const auto time = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, position, juce::ModifierKeys(), 0.0f, 0.0f, time);
        peer->handleMouseEvent (mouse, position, juce::ModifierKeys (leftButton), 0.0f, 0.0f, time + 10);
        peer->handleMouseEvent (mouse, position, juce::ModifierKeys(), 0.0f, 0.0f, time + 60);
        pumpMessages (30);
    }

    // The user who searched has the caret in the city box; JUCE closes a menu of a window without focus.
    void typeIntoCityBox()
    {
        auto& card = window->settingsPanel;
        window->toggleSettings (true);
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (!card.cityBox.hasKeyboardFocus (true) && juce::Time::getMillisecondCounter() < deadline)
        {
            card.cityBox.grabKeyboardFocus();
            pumpMessages (10);
        }
        ASSERT_TRUE (card.cityBox.hasKeyboardFocus (true));
        card.cityBox.setText ("Fuchu", true);
    }

    static int modalComponents()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents();
    }

    // A candidate list of the user's own search, answered in time.
    ServiceStatus candidatesOfOwnSearch (int serial)
    {
        window->settingsPanel.popupDeadline = juce::Time::getMillisecondCounter() + 30000;
        ServiceStatus status;
        status.searchState = SearchState::Candidates;
        status.searchText = "Fuchu";
        status.candidateLabels = { "Fuchu, Tokyo", "Fuchu, Hiroshima" };
        status.candidateSerial = serial;
        return status;
    }
};
} // namespace

TEST_F (EditorDisplay, ClicksOnTheFooterTheHeaderAndTheCloseCrossAtTwoScales)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        auto& shown = showEditor (scale);
        auto& card = shown.settingsPanel;
        PressRecorder recorder;
        shown.content.addMouseListener (&recorder, true);

        clickAt (30, 330); // the settings button
        EXPECT_TRUE (card.isVisible());
        EXPECT_FALSE (card.cityBox.hasKeyboardFocus (true)) << "the button opens without moving the caret";

        clickAt (30, 330);
        EXPECT_FALSE (card.isVisible()) << "the button closes the open card";

        clickAt (16 + 100, 12 + 20); // the scene's header
        EXPECT_TRUE (card.isVisible());
        EXPECT_TRUE (card.cityBox.hasKeyboardFocus (true)) << "the header puts the caret into the city box";

        card.cityBox.giveAwayKeyboardFocus();
        clickAt (16 + 100, 12 + 20); // the header lies under the card now: the press goes to the card
        EXPECT_TRUE (card.isVisible());

        recorder.pressed.clear();
        clickAt (450, 322); // the product name
        ASSERT_EQ (recorder.pressed.size(), 1u);
        EXPECT_EQ (recorder.pressed[0], &shown.content) << "the caption takes no clicks";

        clickAt (16 + 534, 12 + 28); // the close cross
        EXPECT_FALSE (card.isVisible());

        shown.content.removeMouseListener (&recorder);
        window.reset();
        pumpMessages (20);
    }
}

TEST_F (EditorDisplay, TheCandidateMenuOpensOncePerListOfTheUsersOwnSearch)
{
    auto& shown = showEditor (1.0f);
    auto& card = shown.settingsPanel;
    typeIntoCityBox();
    ASSERT_EQ (modalComponents(), 0);

    // A list that this card did not ask for opens nothing.
    auto foreign = candidatesOfOwnSearch (1);
    card.popupDeadline = 0;
    shown.showServiceState (foreign);
    pumpMessages (50);
    EXPECT_EQ (modalComponents(), 0);

    const auto status = candidatesOfOwnSearch (1);
    shown.showServiceState (status);
    pumpMessages (50);
    ASSERT_EQ (modalComponents(), 1);
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isOnDesktop());
    EXPECT_EQ (&menu->getLookAndFeel(), &shown.lookAndFeel);
    EXPECT_EQ (card.lastCandidateSerial, 1);
    EXPECT_EQ (card.popupDeadline, 0u);

    shown.showServiceState (status); // the same list again
    auto newer = status;
    newer.candidateSerial = 2; // a second list for the same search
    shown.showServiceState (newer);
    pumpMessages (50);
    EXPECT_EQ (modalComponents(), 1);

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (100);
    EXPECT_EQ (modalComponents(), 0);

    shown.showServiceState (newer);
    pumpMessages (50);
    EXPECT_EQ (modalComponents(), 0) << "no second menu for the same search";
}

TEST_F (EditorDisplay, ClosingTheEditorWithTheCandidateMenuOpenLeavesNoMenu)
{
    auto& shown = showEditor (1.0f);
    typeIntoCityBox();
    shown.showServiceState (candidatesOfOwnSearch (1));
    pumpMessages (50);
    ASSERT_EQ (modalComponents(), 1);

    window.reset();
    pumpMessages (200);

    EXPECT_EQ (modalComponents(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << "a window was left on the screen";
}
