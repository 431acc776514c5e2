/*
 * Exercises the weather service's settings-file protocol through IdleService instances pointed at
 * a scratch folder. Start-up only reads, and each store call writes back only its own fields on
 * top of what the file holds. A file whose write time differs from the time of our own last write
 * is reloaded before our next write, so another process's change survives, while a change that
 * cannot be read is replaced from memory. Further tests cover UTF-16 input written back as UTF-8,
 * a failed write that leaves the old file and no temporary file, running with no file path, and
 * several writers racing a reader.
 */
#include "SettingsTestSupport.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace settingstest;

namespace
{
// Builds a valid place with nameOk set and a fixed time, so only coordinates, name and source vary
// between tests.
Location placeAt (double lat, double lon, const char* name, const char* source)
{
    Location place;
    place.valid = true;
    place.lat = lat;
    place.lon = lon;
    place.name = name;
    place.source = source;
    place.nameOk = true;
    place.time = 1700000000000;
    return place;
}

// Fills only the place and the automatic-location switch; every other field keeps the Settings
// defaults.
Settings withPlace (const Location& place, bool autoLocation = true)
{
    Settings settings;
    settings.autoLocation = autoLocation;
    settings.location = place;
    return settings;
}

// A fixed observation used both as input and as the expected value; tests compare it whole with
// operator==.
WeatherObservation rainyObservation()
{
    WeatherObservation observation;
    observation.temperature = 14.5f;
    observation.precipitation = 2.5f;
    observation.cloudCover = 100.0f;
    observation.condition = WeatherObservation::fog;
    return observation;
}

// Replaces the first occurrence only, and fails the current test when from is absent, so a change
// in the written text shows up as a failure and not as an unchanged copy.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace (at, from.size(), to);
    return text;
}

// Wall-clock milliseconds, the unit the tests use when they give another process's write time.
juce::int64 nowMs()
{
    return juce::Time::currentTimeMillis();
}

} // namespace

TEST (SettingsProtocol, NoFileStartsWithDefaultsAndTheFirstWriteCreatesFolderAndFile)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    // ensureStarted runs start-up, which reads the missing file and writes nothing.
    IdleService service (testConfig (file));
    service.ensureStarted();

    const auto settings = service.getSettings();
    EXPECT_TRUE (settings.autoLocation);
    EXPECT_EQ (settings.language, LanguageModes::followSystem);
    EXPECT_FALSE (settings.location.valid);
    EXPECT_FALSE (settings.hasLastWeather);
    EXPECT_FALSE (file.getParentDirectory().exists()) << "start-up only reads";

    // The fallback place's weather is stored, but the place itself is not.
    service.storeLastWeather (placeAt (35.7, 139.7, "Tokyo", "default"), rainyObservation(), 1700000000000);

    // The first write creates both the folder and the file.
    ASSERT_TRUE (file.existsAsFile());
    const auto bytes = readBytes (file);
    // Checks on the raw text fix the JSON key names and spacing: follow-system is written as auto
    // and the location key is loc.
    EXPECT_THAT (bytes, testing::HasSubstr ("\"autoLocation\": true"));
    EXPECT_THAT (bytes, testing::HasSubstr ("\"language\": \"auto\""));
    EXPECT_THAT (bytes, testing::HasSubstr ("\"lastWeather\""));
    // With no loc key, the default-source place behind the weather is not saved as the location.
    EXPECT_THAT (bytes, testing::Not (testing::HasSubstr ("\"loc\"")));

    const auto stored = loadOrFail (file);
    EXPECT_FALSE (stored.location.valid);
    EXPECT_TRUE (stored.hasLastWeather);
    // The weather keeps its own coordinates, separate from any location.
    EXPECT_EQ (stored.lastWeatherLat, 35.7);
    EXPECT_EQ (stored.lastWeatherLon, 139.7);
    EXPECT_EQ (stored.lastWeather, rainyObservation());
    EXPECT_EQ (stored.lastWeatherTime, 1700000000000);
}

TEST (SettingsProtocol, EachWriteChangesOnlyItsOwnFields)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();

    // The starting file holds a manual Tokyo place, Japanese and a stored weather time, so each
    // later write can be checked against the fields it must leave alone.
    Settings initial = withPlace (placeAt (35.68, 139.77, "Tokyo", "city"), false);
    initial.language = LanguageModes::japanese;
    initial.hasLastWeather = true;
    initial.lastWeatherLat = 35.68;
    initial.lastWeatherLon = 139.77;
    initial.lastWeatherTime = 1700000000000;
    // Written directly with saveSettings before the service starts, so start-up reads this
    // content.
    ASSERT_TRUE (saveSettings (file, initial));

    IdleService service (testConfig (file));
    service.ensureStarted();

    // The loop passes its whole copy; only the place and the automatic-location switch are taken from it.
    Settings fromLoop = withPlace (placeAt (51.51, -0.13, "London", "auto"), true);
    fromLoop.language = LanguageModes::english;
    fromLoop.hasLastWeather = false;
    // The English language and the missing weather in this copy must not reach the file.
    service.saveLocationSettings (fromLoop);

    auto stored = loadOrFail (file);
    EXPECT_TRUE (stored.autoLocation);
    EXPECT_EQ (stored.location.name, "London");
    EXPECT_EQ (stored.language, LanguageModes::japanese);
    EXPECT_TRUE (stored.hasLastWeather);
    EXPECT_EQ (stored.lastWeatherTime, 1700000000000);

    service.storeLanguageMode (LanguageModes::english);
    stored = loadOrFail (file);
    EXPECT_EQ (stored.language, LanguageModes::english);
    EXPECT_EQ (stored.location.name, "London");
    EXPECT_EQ (stored.lastWeatherTime, 1700000000000);

    // Paris goes only into the weather fields; the stored location stays London.
    service.storeLastWeather (placeAt (48.86, 2.35, "Paris", "city"), rainyObservation(), 1700000009999);
    stored = loadOrFail (file);
    EXPECT_EQ (stored.lastWeatherLat, 48.86);
    EXPECT_EQ (stored.lastWeatherLon, 2.35);
    EXPECT_EQ (stored.lastWeather, rainyObservation());
    EXPECT_EQ (stored.lastWeatherTime, 1700000009999);
    EXPECT_EQ (stored.location.name, "London") << "the observation's place is not the stored place";
    EXPECT_EQ (stored.language, LanguageModes::english);
    EXPECT_TRUE (stored.autoLocation);

    // The settings in memory take the new weather time as well.
    EXPECT_EQ (service.getSettings().lastWeatherTime, 1700000009999);
}

TEST (SettingsProtocol, AnotherProcessesChangeBetweenOurWritesIsKept)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    IdleService service (testConfig (file));
    service.ensureStarted();

    const auto place = placeAt (35.68, 139.77, "Tokyo", "auto");
    // The first write creates the file and records its write time as ours.
    service.saveLocationSettings (withPlace (place));

    // The other process reads our file, changes its language and writes it back.
    const auto ours = readBytes (file);
    // The other process writes with a time 1500 ms after ours (nanoseconds divided by 1000000 give
    // milliseconds), so the time no longer matches ours.
    writeAsOtherProcess (file, replaced (ours, "\"language\": \"auto\"", "\"language\": \"ja\""),
                         writeTimeNs (file) / 1000000 + 1500);

    // This write must reload first and then add the weather on top of the other process's
    // Japanese.
    service.storeLastWeather (place, rainyObservation(), 1700000000000);

    const auto stored = loadOrFail (file);
    EXPECT_EQ (stored.language, LanguageModes::japanese);
    EXPECT_TRUE (stored.location.valid);
    EXPECT_EQ (stored.location.name, "Tokyo");
    EXPECT_TRUE (stored.hasLastWeather);
    EXPECT_EQ (stored.lastWeather, rainyObservation());
    // The reload updates the settings in memory as well as the file.
    EXPECT_EQ (service.getSettings().language, LanguageModes::japanese);
}

TEST (SettingsProtocol, OnlyAChangedWriteTimeCausesAReload)
{
    // A file that still carries the time of our own last write is ours: its contents are not read again.
    // Any other time, older or one millisecond newer, is someone else's write.
    for (const auto offsetMs : { 0LL, 1LL, -1000LL, 60000LL })
    {
        ScratchFolder scratch;
        const auto file = scratch.settingsFile();
        IdleService service (testConfig (file));
        service.ensureStarted();

        const auto place = placeAt (35.68, 139.77, "Tokyo", "auto");
        service.saveLocationSettings (withPlace (place));
        const auto ourTimeNs = writeTimeNs (file);

        // The content is changed to English, then the write time is set to ours plus the offset,
        // converted from milliseconds to nanoseconds.
        writeBytes (file, replaced (readBytes (file), "\"language\": \"auto\"", "\"language\": \"en\""));
        setWriteTimeNs (file, ourTimeNs + offsetMs * 1000000);

        service.storeLastWeather (place, rainyObservation(), 1700000000000);

        // With offset 0 the English edit is not read, and our write puts followSystem back; any
        // other offset reloads, so English is kept.
        const auto expected = offsetMs == 0 ? LanguageModes::followSystem : LanguageModes::english;
        EXPECT_EQ (loadOrFail (file).language, expected) << "offset " << offsetMs << " ms";
    }
}

TEST (SettingsProtocol, AChangeDuringStartUpIsReloadedBeforeTheFirstWrite)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    ASSERT_TRUE (saveSettings (file, withPlace (placeAt (35.68, 139.77, "Tokyo", "auto"))));
    // Ten seconds in the past, so the other write at plus 5000 ms is still earlier than now and
    // yet differs from the time start-up recorded.
    const auto startTimeMs = nowMs() - 10000;
    setWriteTimeNs (file, startTimeMs * 1000000);

    // Start-up asks for the system language after it has read the file; another process writes the file
    // at that moment. The time start-up records must be the one from before its read.
    bool otherProcessWrote = false;
    LocaleSource locale;
    // Runs during start-up after the read; the flag makes the other write happen only once, and an
    // empty string is returned.
    locale.preferredUiLanguage = [&]
    {
        if (!otherProcessWrote)
        {
            otherProcessWrote = true;
            writeAsOtherProcess (
                file, replaced (readBytes (file), "\"language\": \"auto\"", "\"language\": \"en\""),
                startTimeMs + 5000);
        }
        return juce::String();
    };

    // The test config takes the locale source, so start-up calls the callback above.
    IdleService service (testConfig (file, locale));
    service.ensureStarted();
    ASSERT_TRUE (otherProcessWrote) << "start-up no longer resolves the system language after its read";
    EXPECT_EQ (service.getSettings().language, LanguageModes::followSystem) << "read before the change";

    // The first write sees a time other than the pre-read one, reloads, and so keeps English.
    service.storeLastWeather (placeAt (35.68, 139.77, "Tokyo", "auto"), rainyObservation(), 1700000000000);

    const auto stored = loadOrFail (file);
    EXPECT_EQ (stored.language, LanguageModes::english);
    EXPECT_TRUE (stored.hasLastWeather);
    EXPECT_EQ (stored.location.name, "Tokyo");
}

TEST (SettingsProtocol, AnUnreadableChangeIsReplacedByOurNextWrite)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    IdleService service (testConfig (file));
    service.ensureStarted();

    service.saveLocationSettings (withPlace (placeAt (35.68, 139.77, "Tokyo", "auto")));
    // Truncated JSON with a later write time: the reload finds a change but cannot parse it.
    writeAsOtherProcess (file, "{\"language\": \"en\", \"loc\": {", writeTimeNs (file) / 1000000 + 2000);

    // The write then goes out from memory, so Tokyo survives and the broken text is replaced.
    service.storeLanguageMode (LanguageModes::japanese);

    const auto stored = loadOrFail (file);
    EXPECT_EQ (stored.language, LanguageModes::japanese);
    EXPECT_EQ (stored.location.name, "Tokyo") << "the settings in memory stay";
}

// A file saved as UTF-16 by an editor, with a name beyond the basic plane, read at start-up or reloaded
// before a write: the write that follows, a language change, carries everything else over.
TEST (SettingsProtocol, AUtf16FileKeepsPlaceAndWeatherThroughALanguageChange)
{
    // The name ends in a character beyond the basic plane, which UTF-16 stores as a surrogate
    // pair; k 2 is read as condition 2.
    const std::u16string json =
        u"{\"autoLocation\": false, \"language\": \"ja\", \"loc\": {\"lat\": 35.68, \"lon\": 139.77, "
        u"\"name\": \"Tokyo \U0001F5FC\", \"source\": \"city\", \"nameOk\": true, \"coordDigits\": 2, "
        u"\"nameRule\": 2}, \"lastWeather\": {\"lat\": 35.68, \"lon\": 139.77, \"t\": 14.5, \"r\": 2.5, "
        u"\"k\": 2, \"time\": 1700000000000}}";
    // The same name as UTF-8, for comparison with what the service reads and writes.
    const auto name = utf8 ("Tokyo \xf0\x9f\x97\xbc");

    for (const bool atStartUp : { true, false })
    {
        SCOPED_TRACE (atStartUp ? "read at start-up" : "written by another process after start-up");
        ScratchFolder scratch;
        const auto file = scratch.settingsFile();
        if (atStartUp)
            writeBytes (file, utf16File (json, false));

        IdleService service (testConfig (file));
        service.ensureStarted();
        if (atStartUp)
        {
            EXPECT_EQ (service.getSettings().location.name, name);
            EXPECT_EQ (service.getSettings().language, LanguageModes::japanese);
        }
        else
        {
            // Written after start-up with the current time, so the language write below must
            // reload it first.
            writeAsOtherProcess (file, utf16File (json, true), nowMs());
        }

        service.storeLanguageMode (LanguageModes::english);

        const auto stored = loadOrFail (file);
        EXPECT_EQ (stored.language, LanguageModes::english);
        EXPECT_FALSE (stored.autoLocation);
        EXPECT_TRUE (stored.location.valid);
        EXPECT_EQ (stored.location.lat, 35.68);
        EXPECT_EQ (stored.location.name, name);
        EXPECT_TRUE (stored.location.nameOk);
        EXPECT_TRUE (stored.hasLastWeather);
        EXPECT_EQ (stored.lastWeather.temperature, 14.5f);
        EXPECT_EQ (stored.lastWeather.precipitation, 2.5f);
        EXPECT_EQ (stored.lastWeather.condition, 2);
        EXPECT_EQ (stored.lastWeatherTime, 1700000000000);
        EXPECT_THAT (readBytes (file), testing::HasSubstr ("Tokyo \xf0\x9f\x97\xbc"))
            << "written back as UTF-8";
    }
}

TEST (SettingsProtocol, AFailedWriteKeepsTheFileAndTheChangeGoesOutWithTheNextWrite)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    IdleService service (testConfig (file));
    service.ensureStarted();

    const auto place = placeAt (35.68, 139.77, "Tokyo", "auto");
    // A first good write, whose bytes and write time are kept for comparison.
    service.saveLocationSettings (withPlace (place));
    const auto before = readBytes (file);
    const auto beforeTime = writeTimeNs (file);

    {
        // The 64-byte cap holds for this scope only; the asserted active flag shows it could be
        // set, and the checks below show the write failed under it.
        const FileSizeLimit diskFull (64);
        ASSERT_TRUE (diskFull.active);
        service.storeLanguageMode (LanguageModes::japanese);
    }

    // The failed write left the old bytes and time untouched and removed its temporary file.
    EXPECT_EQ (readBytes (file), before);
    EXPECT_EQ (writeTimeNs (file), beforeTime);
    EXPECT_EQ (entriesIn (file.getParentDirectory()), 1u) << "no temporary file left behind";
    // The change stays in memory, so the next write carries it out.
    EXPECT_EQ (service.getSettings().language, LanguageModes::japanese);

    service.storeLastWeather (place, rainyObservation(), 1700000000000);

    const auto stored = loadOrFail (file);
    EXPECT_EQ (stored.language, LanguageModes::japanese);
    EXPECT_TRUE (stored.hasLastWeather);
}

TEST (SettingsProtocol, WithoutASettingsFileNothingIsReadOrWritten)
{
    ScratchFolder scratch;
    // Whether this root folder exists is checked before and after, so the test notices if it gets
    // created.
    const auto rootFolder = juce::File ("/Pluvikon");
    const bool rootFolderExisted = rootFolder.exists();

    // A default juce::File, which gives the service no settings path.
    IdleService service (testConfig (juce::File()));
    service.ensureStarted();

    const auto place = placeAt (35.68, 139.77, "Tokyo", "auto");
    service.saveLocationSettings (withPlace (place));
    service.storeLastWeather (place, rainyObservation(), 1700000000000);
    service.storeLanguageMode (LanguageModes::english);

    // All three changes still apply to the settings in memory.
    const auto settings = service.getSettings();
    EXPECT_EQ (settings.location.name, "Tokyo");
    EXPECT_TRUE (settings.hasLastWeather);
    EXPECT_EQ (settings.language, LanguageModes::english);
    EXPECT_EQ (rootFolder.exists(), rootFolderExisted);
}

TEST (SettingsProtocol, ConcurrentWritersAlwaysLeaveAWholeFile)
{
    ScratchFolder scratch;
    const auto file = scratch.settingsFile();
    // Two services sharing one file, each started once before the threads begin.
    IdleService first (testConfig (file));
    IdleService second (testConfig (file));
    first.ensureStarted();
    second.ensureStarted();

    constexpr int writesPerThread = 40;
    std::atomic<bool> writing { true };
    std::atomic<int> unreadable { 0 };
    std::atomic<int> reads { 0 };

    // Each writer thread makes 40 calls of one kind: 0 saves a location, 1 stores weather, any
    // other value stores language modes cycling through 0, 1 and 2.
    const auto writer = [] (WeatherService& service, int kind)
    {
        return std::thread (
            [&service, kind]
            {
                for (int i = 0; i < writesPerThread; ++i)
                {
                    const auto place = placeAt (35.0 + i * 0.01, 139.0, "Place", "auto");
                    if (kind == 0)
                        service.saveLocationSettings (withPlace (place));
                    else if (kind == 1)
                        service.storeLastWeather (place, rainyObservation(), 1700000000000 + i);
                    else
                        service.storeLanguageMode (i % 3);
                }
            });
    };

    // Reads in a loop while the writers run; any parse failure means a reader saw a partial file.
    std::thread reader (
        [&]
        {
            while (writing)
            {
                if (file.existsAsFile())
                {
                    Settings settings;
                    if (!loadSettings (file, settings))
                        ++unreadable;
                    ++reads;
                }
            }
        });

    std::vector<std::thread> writers;
    writers.push_back (writer (first, 0));
    writers.push_back (writer (first, 1));
    writers.push_back (writer (second, 2));
    // Both services store weather, so their writes collide on the same fields.
    writers.push_back (writer (second, 1));
    for (auto& thread : writers)
        thread.join();

    // The reader is stopped only after every writer thread has joined.
    writing = false;
    reader.join();

    EXPECT_EQ (unreadable.load(), 0) << "of " << reads.load() << " reads";
    const auto stored = loadOrFail (file);
    // Whichever write landed last, the final file holds at least a place or a weather.
    EXPECT_TRUE (stored.location.valid || stored.hasLastWeather);
    EXPECT_EQ (entriesIn (file.getParentDirectory()), 1u) << "no temporary file left behind";
}
