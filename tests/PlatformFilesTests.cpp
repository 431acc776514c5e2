/*
 * Checks the platform file helpers: finding the per-user settings folder from XDG_CONFIG_HOME and
 * HOME, millisecond write times, regular-file detection, and replacing a file without the target
 * ever being absent. ScopedEnvironment sets variables for one case and restores them afterwards,
 * and ScratchFolder gives each test its own folder. The tests call mkfifo and make symbolic links,
 * so they need a POSIX system.
 */
#include "SettingsTestSupport.h"

#include "platform/Files.h"
#include "support/ScopedEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace settingstest;

// XDG_CONFIG_HOME is used only when non-empty and absolute, with a trailing slash removed.
// Otherwise the folder is HOME plus ".config", provided HOME is absolute. Without either, the
// result is an empty path, and settingsFilePath is empty too.
TEST (PlatformFiles, RoamingFolderIsXdgConfigHomeThenHomeConfig)
{
    struct Case
    {
        std::optional<std::string> xdgConfigHome, home;
        const char* expected; // empty: no folder
    };
    const Case cases[] {
        { "/xdg/config", "/home/user", "/xdg/config" },
        { "/xdg/config/", "/home/user", "/xdg/config" },
        { "/xdg/config", std::nullopt, "/xdg/config" },
        { "relative/config", "/home/user", "/home/user/.config" },
        { "~/config", "/home/user", "/home/user/.config" },
        { "", "/home/user", "/home/user/.config" },
        { std::nullopt, "/home/user", "/home/user/.config" },
        { std::nullopt, std::nullopt, "" },
        { "relative/config", std::nullopt, "" },
        { std::nullopt, "", "" },
        { std::nullopt, "relative/home", "" },
    };

    for (const auto& c : cases)
    {
        // Shown with each failure so the case is known; "(unset)" separates an unset variable from
        // an empty one.
        const auto label = c.xdgConfigHome.value_or ("(unset)") + " / " + c.home.value_or ("(unset)");

        ScopedEnvironment environment;
        environment.set ("XDG_CONFIG_HOME", c.xdgConfigHome);
        environment.set ("HOME", c.home);

        EXPECT_EQ (platform::roamingAppDataFolder().getFullPathName(), c.expected) << label;

        const auto expectedFile = juce::String (c.expected).isEmpty()
                                      ? juce::String()
                                      : juce::String (c.expected) + "/Pluvikon/settings.json";
        EXPECT_EQ (settingsFilePath().getFullPathName(), expectedFile) << label;
    }
}

// Unsetting HOME inside the scope must not outlive it, which the other cases rely on when they
// change the environment.
TEST (PlatformFiles, EnvironmentIsRestoredAfterTheTest)
{
    const char* home = std::getenv ("HOME");
    const auto before = home != nullptr ? std::optional<std::string> (home) : std::nullopt;
    {
        ScopedEnvironment environment;
        environment.set ("HOME", std::nullopt);
        EXPECT_EQ (std::getenv ("HOME"), nullptr);
    }
    const char* after = std::getenv ("HOME");
    EXPECT_EQ (after != nullptr ? std::optional<std::string> (after) : std::nullopt, before);
}

TEST (PlatformFiles, WriteTimeIsExactToTheMillisecond)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("stamped.json");
    writeBytes (file, "{}");

    // Nanoseconds drop to whole milliseconds: 1700000000123999999 gives 1700000000123, and
    // -1500000000 gives -1500.
    const std::pair<juce::int64, juce::int64> cases[] {
        { 1700000000123456789LL, 1700000000123LL },
        { 1700000000123999999LL, 1700000000123LL },
        { 1700000000124000000LL, 1700000000124LL },
        { 1000000LL, 1LL },
        { 0LL, 0LL },
        { -1500000000LL, -1500LL },
    };

    for (const auto& [nanoseconds, expectedMs] : cases)
    {
        setWriteTimeNs (file, nanoseconds);
        EXPECT_EQ (platform::fileWriteTimeMs (file), expectedMs) << nanoseconds;
        EXPECT_EQ (fileWriteTime (file), expectedMs) << nanoseconds;
    }
}

// A missing file and an empty File both report 0 rather than failing.
TEST (PlatformFiles, WriteTimeIsZeroWithoutAFile)
{
    ScratchFolder scratch;
    EXPECT_EQ (platform::fileWriteTimeMs (scratch.folder.getChildFile ("missing.json")), 0);
    EXPECT_EQ (platform::fileWriteTimeMs (juce::File()), 0);
    EXPECT_EQ (fileWriteTime (juce::File()), 0);
}

// A symbolic link to a regular file counts, so links are followed; a FIFO, a folder, a missing
// path and an empty File do not.
TEST (PlatformFiles, OnlyRegularFilesCountAsFiles)
{
    ScratchFolder scratch;
    const auto regular = scratch.folder.getChildFile ("regular.json");
    writeBytes (regular, "{}");
    const auto link = scratch.folder.getChildFile ("link.json");
    ASSERT_TRUE (regular.createSymbolicLink (link, true));
    const auto pipe = scratch.folder.getChildFile ("pipe.json");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (platform::isRegularFile (regular));
    EXPECT_TRUE (platform::isRegularFile (link));
    EXPECT_FALSE (platform::isRegularFile (pipe));
    EXPECT_FALSE (platform::isRegularFile (scratch.folder));
    EXPECT_FALSE (platform::isRegularFile (scratch.folder.getChildFile ("missing.json")));
    EXPECT_FALSE (platform::isRegularFile (juce::File()));
}

TEST (PlatformFiles, ReplacingNeverLeavesTheTargetMissing)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("settings.json");
    writeBytes (target, "old");

    // A reader that opens the target by name at any moment must find a file, old or new.
    std::atomic<bool> replacing { true };
    std::atomic<int> missing { 0 };
    std::thread reader (
        [&]
        {
            while (replacing)
                if (!platform::isRegularFile (target))
                    ++missing;
        });

    // 2000 rounds give the reader many chances to catch a gap; the source must be gone after each
    // replace, as a move leaves it.
    for (int i = 0; i < 2000; ++i)
    {
        const auto source = scratch.folder.getChildFile (".settings_next.json");
        writeBytes (source, std::to_string (i));
        ASSERT_TRUE (platform::replaceFileAtomically (source, target));
        ASSERT_FALSE (source.exists());
    }

    replacing = false;
    reader.join();
    EXPECT_EQ (missing.load(), 0);
    // The last written round, 1999, must be the final content.
    EXPECT_EQ (target.loadFileAsString(), "1999");
}

TEST (PlatformFiles, AFailedReplaceLeavesTheTargetAlone)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("settings.json");
    writeBytes (target, "kept");

    // A missing or empty source fails and must not touch the existing target.
    EXPECT_FALSE (platform::replaceFileAtomically (scratch.folder.getChildFile ("missing.json"), target));
    EXPECT_FALSE (platform::replaceFileAtomically (juce::File(), target));
    EXPECT_EQ (target.loadFileAsString(), "kept");
}
