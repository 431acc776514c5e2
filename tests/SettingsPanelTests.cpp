/*
 * Checks the settings card as the editor shows it: its texts in English and after a switch to
 * Japanese, its two parameter sliders in both directions and under NaN host values, its layout at
 * the design size and when squeezed, its placeholder, its painted body and its close cross. Each
 * test gets a fresh fixture whose card uses the editor's look-and-feel and sits at 16, 12, 568 by
 * 292. The processor comes from the EditorTest base, and the card is built from it after the
 * look-and-feel member, because members are constructed in declaration order.
 */
#include "EditorTestSupport.h"

#include "editor/LookAndFeel.h"
#include "editor/Palette.h"
#include "editor/SettingsPanel.h"
#include "editor/UiTexts.h"
#include "editor/UiTypeface.h"

#include <limits>
#include <thread>

namespace
{
// The card as the editor holds it: sized to its design bounds under the editor's look-and-feel.
class SettingsCard : public EditorTest
{
protected:
    SettingsCard()
    {
        // The look-and-feel is set before setBounds, so the resized call that setBounds makes lays
        // the card out under it at the design size the layout tests expect.
        card.setLookAndFeel (&lookAndFeel);
        card.setBounds (16, 12, 568, 292);
    }

    // Clears the card's pointer to the fixture's look-and-feel before the members are torn down.
    ~SettingsCard() override { card.setLookAndFeel (nullptr); }

    // The nine texts, always in this order; the language test relies on the language heading
    // coming last.
    juce::StringArray texts() const
    {
        return { card.influenceRow.label.getText(), card.mixRow.label.getText(),
                 card.freezeLabel.getText(),        card.freezeHint.getText(),
                 card.locationLabel.getText(),      card.setButton.getButtonText(),
                 card.autoButton.getButtonText(),   card.refreshButton.getButtonText(),
                 card.languageLabel.getText() };
    }

    // Pixels noticeably brighter than the card's background inside the area: drawn text.
    int brightPixels (juce::Rectangle<int> area)
    {
        // The whole card is snapshotted at scale 1, so image pixels map one to one onto card
        // coordinates and area can be given in those coordinates.
        const auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.35f)
                    ++count;
        return count;
    }

    Pvk::LookAndFeel lookAndFeel;
    // Built from the base fixture's processor; the parameter tests read and set that same
    // processor's parameters.
    SettingsPanel card { processor };
};

// The bytes go through CharPointer_UTF8 so that non-ASCII input is read as UTF-8 and not as
// single-byte characters.
const juce::String japaneseText (const char* utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8));
}
} // namespace

TEST_F (SettingsCard, ReadsInEnglishAndSwitchesToJapaneseExceptTheFixedTexts)
{
    // The expected English texts, in the order texts() returns them; the last one is the language
    // heading, given as UTF-8 bytes.
    const juce::StringArray englishTexts { "Weather influence",
                                           "Mix",
                                           "Freeze weather",
                                           "Weather is frozen at the moment you turned this on",
                                           "Location",
                                           "Set",
                                           "Auto (IP)",
                                           "Refresh",
                                           japaneseText ("Language / \xe8\xa8\x80\xe8\xaa\x9e") };
    EXPECT_EQ (texts(), englishTexts);
    // The selector's three items: two plain entries and a third given as UTF-8 bytes.
    juce::StringArray segments;
    segments.add ("Auto");
    segments.add ("English");
    segments.add (japaneseText ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"));
    EXPECT_EQ (card.languageSelector.getItems(), segments);

    // The language is set globally, and the card picks it up when updateTexts re-reads its texts.
    UiLanguage::set (LanguageModes::japanese);
    card.updateTexts();

    const auto japanese = texts();
    // Every text but the last must change; the heading at the last index must stay equal.
    for (int i = 0; i < englishTexts.size(); ++i)
    {
        if (i == englishTexts.size() - 1)
            EXPECT_EQ (japanese[i], englishTexts[i]) << "the language heading reads the same in both";
        else
            EXPECT_NE (japanese[i], englishTexts[i]) << englishTexts[i];
    }
    // The first row label and the first selector item must come from entries 35 and 43 of tr, the
    // same entries the card uses.
    EXPECT_EQ (japanese[0], tr (35));
    EXPECT_EQ (card.languageSelector.getItems()[0], tr (43));
    // The English item keeps its English name in either language.
    EXPECT_EQ (card.languageSelector.getItems()[1], "English");
    EXPECT_EQ (card.languageSelector.getSelected(), LanguageModes::japanese)
        << "the selection follows the language without running the language command";
}

TEST_F (SettingsCard, SlidersFollowTheirParametersBothWays)
{
    // Both rows get the same checks; id is the parameter's name in the processor's parameter tree.
    const struct
    {
        SettingsPanel::ParamRow* row;
        const char* id;
    } rows[] = { { &card.influenceRow, "influence" }, { &card.mixRow, "mix" } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto& slider = r.row->slider;
        auto* parameter = processor.parameters.getParameter (r.id);
        ASSERT_NE (parameter, nullptr);

        // The slider mirrors a 0 to 100 parameter in whole steps, with a read-only 64 by 20 text
        // box on its right.
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (slider.getTextBoxWidth(), 64);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);
        EXPECT_FALSE (slider.isTextBoxEditable());
        EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), 100.0);
        EXPECT_DOUBLE_EQ (slider.getInterval(), 1.0);
        // A double-click returns the slider to 100, the value both parameters start at, as the
        // next check shows.
        EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 100.0);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "100 %");

        // A synchronous notification makes the attachment write the parameter before the check;
        // the raw value is in the parameter's own units, 40 and not 0.4.
        slider.setValue (40.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (r.id)->load(), 40.0f);

        // Host automation moves the card.
        parameter->setValueNotifyingHost (0.25f);
        // setValueNotifyingHost takes a normalised 0 to 1 value, so 0.25 of the 0 to 100 range
        // shows as 25.
        EXPECT_DOUBLE_EQ (slider.getValue(), 25.0);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "25 %");
    }
}

// JUCE's attachment hands the slider the value a host set, also one the parameter refuses because it is no
// number; the card goes on showing the value the parameter kept, whichever thread the host set it on.
TEST_F (SettingsCard, SlidersShowTheValueTheParameterKeptWhenTheHostSetsNoNumber)
{
    // Both rows are checked; the id is picked from which row it is.
    for (auto* row : { &card.influenceRow, &card.mixRow })
    {
        auto& slider = row->slider;
        auto* parameter = processor.parameters.getParameter (row == &card.mixRow ? "mix" : "influence");
        // A known value first: 0.25 maps to 25, which the checks after the NaN compare against.
        parameter->setValueNotifyingHost (0.25f);

        // Asserted, not expected: a slider left holding no number would keep re-posting it to the message
        // thread from its own value listener, and the dispatch below would never return.
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        ASSERT_DOUBLE_EQ (slider.getValue(), 25.0);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "25 %");

        // The same NaN is set again, this time from a thread that is not the message thread.
        std::thread host ([parameter]
                          { parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN()); });
        // The thread is joined before dispatching, so the attachment's message has been posted by
        // then.
        host.join();
        dispatchPendingMessages(); // the attachment's update from another thread comes as a message
        EXPECT_DOUBLE_EQ (slider.getValue(), 25.0);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "25 %");

        // A real number afterwards shows the slider was not left stuck: 0.5 maps to 50.
        parameter->setValueNotifyingHost (0.5f);
        EXPECT_DOUBLE_EQ (slider.getValue(), 50.0) << "and follows the parameter again";
    }
}

TEST_F (SettingsCard, LaysOutItsDesignAt568By292)
{
    // Expected bounds in card coordinates; content keeps a 20-unit margin on both sides, so rows
    // end at x 548 (568 minus 20), and the field row keeps 6-unit gaps, for example 300 to 306 and
    // 370 to 376.
    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { &card.closeButton, { 520, 14, 28, 28 } },
        { &card.influenceRow.label, { 20, 50, 140, 26 } },
        { &card.influenceRow.slider, { 160, 50, 388, 26 } },
        { &card.mixRow.label, { 20, 80, 140, 26 } },
        { &card.mixRow.slider, { 160, 80, 388, 26 } },
        { &card.freezeLabel, { 20, 110, 140, 26 } },
        { &card.freezeSwitch, { 160, 112, 40, 22 } },
        { &card.freezeHint, { 210, 110, 338, 26 } },
        { &card.locationLabel, { 20, 152, 110, 20 } },
        { &card.placeLabel, { 130, 152, 418, 20 } },
        { &card.cityBox, { 20, 178, 280, 30 } },
        { &card.setButton, { 306, 178, 64, 30 } },
        { &card.autoButton, { 376, 178, 92, 30 } },
        { &card.refreshButton, { 474, 178, 74, 30 } },
        { &card.languageLabel, { 20, 226, 528, 20 } },
        { &card.languageSelector, { 20, 252, 300, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.child->getBounds().toString();

    // A 30-unit box with the default one-unit borders and a 13-unit font: text 7 units down, 10 in.
    EXPECT_EQ (card.cityBox.getTopIndent(), 7);
    EXPECT_EQ (card.cityBox.getLeftIndent(), 10);
    // The card's own searchTextTop must match the box's top indent.
    EXPECT_EQ (card.searchTextTop, 7);
}

TEST_F (SettingsCard, ANarrowCardClampsEveryPieceToWhatIsLeft)
{
    // At 200 wide the content spans 20 to 180, 160 units; the field row hands out width from the
    // right: Refresh keeps 74, Auto gets the 80 left after a 6-unit gap (160 minus 74 minus 6),
    // and Set and the city box get nothing.
    card.setSize (200, 292);

    EXPECT_EQ (card.refreshButton.getWidth(), 74);
    EXPECT_EQ (card.autoButton.getWidth(), 80);
    EXPECT_EQ (card.setButton.getWidth(), 0);
    EXPECT_EQ (card.cityBox.getWidth(), 0);
    // The selector clamps from 300 to the full 160 width, and the close cross keeps its 20-unit
    // right margin at 180 minus 28, which is 152.
    EXPECT_EQ (card.languageSelector.getWidth(), 160);
    EXPECT_EQ (card.closeButton.getBounds(), juce::Rectangle<int> (152, 14, 28, 28));

    // At 10 by 10 every band starts below the card's bottom, so heights clamp to zero and the
    // box's text indent goes with them.
    card.setSize (10, 10);
    EXPECT_EQ (card.influenceRow.slider.getHeight(), 0) << "the bands end where the card ends";
    EXPECT_EQ (card.cityBox.getTopIndent(), 0);
}

TEST_F (SettingsCard, ShowsThePlaceholderOnlyWhileTheCityBoxIsEmpty)
{
    // The right part of the box, where only the placeholder can draw while a single letter is typed.
    const auto box = card.cityBox.getBounds();
    // The tail starts 40 units into the box, to the right of where a single typed letter draws,
    // and stays 4 units clear of the top and bottom edges.
    const juce::Rectangle<int> tail (box.getX() + 40, box.getY() + 4, 160, box.getHeight() - 8);

    // While the box is empty, the placeholder lights more than 20 pixels in the tail.
    EXPECT_GT (brightPixels (tail), 20);
    card.cityBox.setText ("x", true);
    // With one letter typed, the placeholder is gone and the letter stays left of the tail.
    EXPECT_EQ (brightPixels (tail), 0);
    card.cityBox.clear();
    // Clearing the box brings the placeholder back.
    EXPECT_GT (brightPixels (tail), 20);
}

TEST_F (SettingsCard, PaintsItsRoundedTranslucentBody)
{
    const auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "rounded corner";
    const auto body = image.getPixelAt (400, 268); // below the language band, left of the version
    // Alpha 0xf7 out of 255 is the body's translucency; each colour channel may differ from the
    // palette's menu background by 1 because of rounding in the snapshot.
    EXPECT_EQ (body.getAlpha(), 0xf7);
    const auto menuBg = Pvk::Palette::menuBg;
    EXPECT_NEAR (body.getRed(), menuBg.getRed(), 1);
    EXPECT_NEAR (body.getGreen(), menuBg.getGreen(), 1);
    EXPECT_NEAR (body.getBlue(), menuBg.getBlue(), 1);
}

TEST_F (SettingsCard, CloseCrossCallsOnCloseWhenSet)
{
    // Calling the handler while onClose is unset must do nothing.
    card.closeClicked(); // nothing set: nothing happens

    int closed = 0;
    card.onClose = [&closed] { ++closed; };
    // triggerClick delivers the click asynchronously, so messages are pumped before the count is
    // read.
    card.closeButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (closed, 1);
}
