// Opens the built plug-in's window through JUCE's VST3 hosting, as a host does, under a virtual X display.
// The instances here are prepared and play, so their weather service runs: every HTTP request of the process
// is sent through a proxy on loopback that takes the connection and closes it, and the settings file lives in
// a scratch folder.
#include "../support/IgnoreXErrors.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own message pump on Linux; the test drives it by hand because this host has no run loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int designWidth = 600;
constexpr int designHeight = 364;
constexpr double aspect = 600.0 / 364.0;

// Runs the message loop for the given time, so that both JUCEs of the process (the host's and the plug-in's,
// which shares the host's loop) handle their timers, repaints and X events.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

// Takes every connection on a loopback port and closes it at once: the proxy through which every request
// of the weather service goes, so that none leaves the machine.
class ClosingProxy : private juce::Thread
{
public:
    ClosingProxy()
        : juce::Thread ("closing proxy")
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~ClosingProxy() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (2000);
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    int connections() const { return accepted.load(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
            if (connection != nullptr)
                ++accepted;
        }
    }

    juce::StreamingSocket listener;
    std::atomic<int> accepted { 0 };
};

// A prepared instance that plays silence on an audio thread of its own until it is destroyed.
class PlayingInstance
{
public:
    explicit PlayingInstance (std::unique_ptr<juce::AudioPluginInstance> pluginInstance)
        : instance (std::move (pluginInstance))
    {
        instance->prepareToPlay (48000.0, blockSize);
        audio = std::thread ([this] { play(); });
    }

    ~PlayingInstance()
    {
        stop = true;
        audio.join();
        instance->releaseResources();
        instance.reset();
    }

    int blocksPlayed() const { return blocks.load(); }

    std::unique_ptr<juce::AudioPluginInstance> instance;

private:
    static constexpr int blockSize = 512;

    void play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (!stop)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio;
};

class HostEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (ctest runs this under tests/support/run-with-xvfb)";

        scratch =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("pluvikon-host-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        scratch.createDirectory();
        setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
        for (const auto* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            setenv (name, proxy.address().toRawUTF8(), 1);
        unsetenv ("no_proxy");
        unsetenv ("NO_PROXY");

        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (PLUVIKON_VST3_PATH).getFullPathName());
        ASSERT_EQ (types.size(), 1);
        description = *types[0];
    }

    void TearDown() override
    {
        pumpMessages (50);
        scratch.deleteRecursively();
    }

    std::unique_ptr<PlayingInstance> playInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance == nullptr)
            return nullptr;
        return std::make_unique<PlayingInstance> (std::move (instance));
    }

    // The host's side of the window, put on the screen as a host's own window.
    static std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
    {
        ignoreXErrors();
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsResizable);
            editor->setVisible (true);
            pumpMessages (150);
        }
        return editor;
    }

    static void expectResizedTo (juce::AudioProcessorEditor& editor, int width, int height, int expectedWidth,
                                 int expectedHeight)
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        editor.setSize (width, height);
        pumpMessages (100);
        EXPECT_EQ (editor.getWidth(), expectedWidth);
        // The constrainer keeps the aspect ratio by rounding the height: 400 wide is 242.67, so 243 high.
        EXPECT_NEAR (editor.getHeight(), expectedHeight, 1);
    }

    ClosingProxy proxy;
    juce::File scratch;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};
} // namespace

TEST_F (HostEditor, OpensResizesClosesAndReopensWhileAudioRuns)
{
    auto playing = playInstance();
    ASSERT_NE (playing, nullptr);
    auto& instance = *playing->instance;
    EXPECT_TRUE (instance.hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("window opened " + juce::String (round + 1) + " time(s)");
        auto editor = openEditor (instance);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), designWidth);
        EXPECT_EQ (editor->getHeight(), designHeight);

        expectResizedTo (*editor, 400, 242, 400, 242);
        expectResizedTo (*editor, 1200, 728, 1200, 728);
        expectResizedTo (*editor, 100, 60, 400, 242);
        expectResizedTo (*editor, 3000, 2000, 1200, 728);

        // A shape the window does not allow: the plug-in's constrainer gives it back its aspect ratio.
        editor->setSize (1000, 400);
        pumpMessages (100);
        EXPECT_GE (editor->getWidth(), 400);
        EXPECT_LE (editor->getWidth(), 1200);
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), aspect, 0.01);

        expectResizedTo (*editor, designWidth, designHeight, designWidth, designHeight);

        const auto blocksBefore = playing->blocksPlayed();
        pumpMessages (300);
        EXPECT_GT (playing->blocksPlayed(), blocksBefore) << "the audio stopped while the window was open";

        editor.reset();
        EXPECT_EQ (instance.getActiveEditor(), nullptr);
        pumpMessages (100);
    }

    EXPECT_GT (proxy.connections(), 0) << "the weather service never started";
    playing.reset();
}

TEST_F (HostEditor, SeveralInstancesShowTheirWindowsAtOnce)
{
    std::vector<std::unique_ptr<PlayingInstance>> playing;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    for (int i = 0; i < 3; ++i)
    {
        playing.push_back (playInstance());
        ASSERT_NE (playing.back(), nullptr);
        editors.push_back (openEditor (*playing.back()->instance));
        ASSERT_NE (editors.back(), nullptr);
    }

    pumpMessages (500);
    for (auto& editor : editors)
    {
        EXPECT_EQ (editor->getWidth(), designWidth);
        EXPECT_EQ (editor->getHeight(), designHeight);
    }

    // Closed out of order, and one instance goes while the others still show their windows.
    editors[1].reset();
    pumpMessages (100);
    editors[0].reset();
    playing[0].reset();
    pumpMessages (100);
    expectResizedTo (*editors[2], 400, 242, 400, 242);
    editors[2].reset();
    playing.clear();
}
