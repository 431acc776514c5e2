// The editor inside a host's own top-level window, which the host hides by unmapping it when the user closes
// the plug-in's window, keeping the editor. JUCE still takes the editor for showing.
#include "DesktopWindow.h"
#include "EditorTestSupport.h"
#include "platform/WindowVisibility.h"
#include "support/HostTopLevelWindow.h"

namespace
{
// A transparent child in the scene's corner: it is painted whenever the scene is, and notes the scene's
// clock at each paint.
struct ScenePaintProbe : juce::Component
{
    explicit ScenePaintProbe (WeatherPanel& sceneToWatch)
        : scene (sceneToWatch)
    {
        setInterceptsMouseClicks (false, false);
        setBounds (0, 0, 8, 8);
        scene.addAndMakeVisible (*this);
    }

    ~ScenePaintProbe() override { scene.removeChildComponent (this); }

    void paint (juce::Graphics&) override
    {
        ++paints;
        timeAtLastPaint = scene.time;
    }

    WeatherPanel& scene;
    int paints = 0;
    float timeAtLastPaint = -1.0f;
};

class EditorInHostWindow : public EditorTest
{
protected:
    // The editor's window goes before the host's window that holds it, as a host closes a plug-in.
    ~EditorInHostWindow() override { window.reset(); }

    // A host may show the editor a while after making it: the scene must start once it is on the screen.
    PluvikonAudioProcessorEditor& showInHostWindow()
    {
        auto& shown = openEditor();
        pumpMessages (100);
        shown.addToDesktop (0, hostWindow.nativeHandle());
        shown.setVisible (true);
        EXPECT_TRUE (
            DesktopWindow::waitFor ([&shown] { return platform::isShownOnScreen (shown.weatherPanel); }));
        return shown;
    }

    // Unmaps the given window for 2 s, then maps it again, watching the scene's paints and its clock.
    void expectTheSceneToHoldWhileUnmapped (PluvikonAudioProcessorEditor& shown, void* windowToUnmap)
    {
        auto& scene = shown.weatherPanel;
        ScenePaintProbe probe (scene);

        const auto watchedFrom = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (DesktopWindow::waitFor ([&probe] { return probe.paints > 3; }))
            << "the scene does not animate in a shown window";
        EXPECT_LE (juce::Time::getMillisecondCounterHiRes() - watchedFrom, noticeableDelayMs)
            << "the scene animates too slowly to be seen moving";

        hostWindow.setMapped (windowToUnmap, false);
        ASSERT_TRUE (DesktopWindow::waitFor ([&scene] { return !platform::isShownOnScreen (scene); }));
        EXPECT_TRUE (scene.isShowing()) << "JUCE sees the hidden window, so the case tested is not a host's";
        pumpMessages (100); // a frame asked for before the window went
        probe.paints = 0;
        const auto heldTime = scene.time;

        pumpMessages (2000);
        EXPECT_EQ (probe.paints, 0) << "the scene painted in a hidden window";
        EXPECT_EQ (scene.time, heldTime) << "the scene advanced in a hidden window";

        hostWindow.setMapped (windowToUnmap, true);
        const auto mappedAt = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (
            DesktopWindow::waitFor ([&probe, heldTime] { return probe.timeAtLastPaint > heldTime; }));
        EXPECT_LE (juce::Time::getMillisecondCounterHiRes() - mappedAt, noticeableDelayMs)
            << "the scene resumed late";
        EXPECT_LT (probe.timeAtLastPaint - heldTime, 0.25f) << "the scene's clock leapt over the hidden time";
    }

    // What a user looking at the window would notice; a slow build or a loaded machine stays well inside it.
    static constexpr double noticeableDelayMs = 1000.0;

    HostTopLevelWindow hostWindow { 600, 364 };
};
} // namespace

TEST_F (EditorInHostWindow, AnUnmappedWindowStopsTheSceneAndMappingItResumesTheSceneAtOnceWithoutAJump)
{
    // The host hides its own top-level window; a host may also unmap the plug-in's window itself.
    for (const bool hideTheHostsWindow : { true, false })
    {
        SCOPED_TRACE (hideTheHostsWindow ? "the host's window unmapped" : "the plug-in's window unmapped");
        auto& shown = showInHostWindow();
        expectTheSceneToHoldWhileUnmapped (shown, hideTheHostsWindow ? hostWindow.nativeHandle()
                                                                     : shown.getWindowHandle());
        window.reset();
        pumpMessages (20);
    }
}

TEST (WindowVisibility, AComponentIsShownOnlyInAMappedWindowWhoseAncestorsAreMappedToo)
{
    juce::Component outsideAnyWindow;
    outsideAnyWindow.setVisible (true);
    EXPECT_FALSE (platform::isShownOnScreen (outsideAnyWindow));

    HostTopLevelWindow hostWindow (200, 100);
    juce::Component plugIn, child;
    plugIn.setBounds (0, 0, 200, 100);
    plugIn.addAndMakeVisible (child);
    plugIn.addToDesktop (0, hostWindow.nativeHandle());
    plugIn.setVisible (true);
    EXPECT_TRUE (DesktopWindow::waitFor ([&child] { return platform::isShownOnScreen (child); }));

    child.setVisible (false);
    EXPECT_FALSE (platform::isShownOnScreen (child)) << "a hidden component";
    child.setVisible (true);

    hostWindow.setMapped (false);
    EXPECT_FALSE (platform::isShownOnScreen (child)) << "an unmapped ancestor window";
    hostWindow.setMapped (true);
    EXPECT_TRUE (DesktopWindow::waitFor ([&child] { return platform::isShownOnScreen (child); }));

    plugIn.removeFromDesktop();
}
