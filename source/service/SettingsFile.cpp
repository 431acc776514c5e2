#include "service/SettingsFile.h"

#include "platform/Files.h"
#include "service/JsonReading.h"
#include "service/PlaceNaming.h"
#include "service/SettingsJsonWriter.h"
#include "shared/OutsideText.h"

#include <cmath>
#include <limits>
#include <string>

juce::File settingsFilePath()
{
    const auto folder = platform::roamingAppDataFolder();
    if (folder == juce::File())
        return {};

    return folder.getChildFile ("Pluvikon").getChildFile ("settings.json");
}

juce::int64 fileWriteTime (const juce::File& file)
{
    return platform::fileWriteTimeMs (file);
}

bool isValidCoordinate (double lat, double lon) noexcept
{
    return lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0 && !(lat == 0.0 && lon == 0.0);
}

namespace
{
// The file is well under a few kilobytes. Anything far larger is not ours, and reading it whole on a host's
// thread at start-up would only cost time and memory.
constexpr juce::int64 maxFileBytes = 1 << 20;

constexpr int currentCoordDigits = 2;
constexpr int currentNameRule = 2;
constexpr int writeBufferBytes = 16384;

//==============================================================================
constexpr juce::uint32 replacementCharacter = 0xfffd;

bool isHighSurrogate (juce::uint32 unit) noexcept
{
    return unit >= 0xd800 && unit <= 0xdbff;
}

bool isLowSurrogate (juce::uint32 unit) noexcept
{
    return unit >= 0xdc00 && unit <= 0xdfff;
}

void appendUtf8 (std::string& text, juce::uint32 character)
{
    char bytes[4];
    const auto length = juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) character);
    juce::CharPointer_UTF8 (bytes).write ((juce::juce_wchar) character);
    text.append (bytes, length);
}

// The text of a UTF-16 file after its mark, each surrogate pair joined into its character. JUCE's own
// decoding keeps the halves apart, and the encoded halves are no UTF-8 that the JSON reader takes, so one
// character beyond the basic plane would cost the whole file; a half without its partner costs only itself.
// As in JUCE's decoding, the text ends at a NUL, and a last odd byte, which is no whole unit, is left out.
juce::String utf16Text (const juce::uint8* bytes, size_t size, bool bigEndian)
{
    const auto unitAt = [bytes, bigEndian] (size_t index)
    {
        const juce::uint32 first = bytes[2 * index], second = bytes[2 * index + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    std::string text;
    const auto units = size / 2;
    text.reserve (units * 3 / 2);
    for (size_t i = 0; i < units; ++i)
    {
        const auto unit = unitAt (i);
        if (unit == 0)
            break;

        if (isHighSurrogate (unit) && i + 1 < units && isLowSurrogate (unitAt (i + 1)))
            appendUtf8 (text, 0x10000 + ((unit - 0xd800) << 10) + (unitAt (++i) - 0xdc00));
        else
            appendUtf8 (text, isHighSurrogate (unit) || isLowSurrogate (unit) ? replacementCharacter : unit);
    }

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Only a UTF-16 mark at the very start selects UTF-16. Anything else is decoded as JUCE's own whole-file read
// does it: a UTF-8 mark is skipped, and everything behind it stays UTF-8 (or Windows-1252), whatever marks
// follow it.
juce::String decodedText (const juce::MemoryBlock& data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    if (size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
        return utf16Text (bytes + 2, size - 2, bytes[0] == 0xfe);

    return juce::String::createStringFromData (data.getData(), (int) size);
}

// Reads from the open file until its end. JUCE's own whole-file reads take the length from the path, which
// after another process has replaced the file is the new file's length, and would cut the old one short.
bool readFileText (const juce::File& file, juce::String& text)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return false;

    juce::MemoryBlock data;
    char chunk[8192];
    for (;;)
    {
        const auto count = in.read (chunk, (int) sizeof (chunk));
        if (count <= 0)
            break;

        data.append (chunk, (size_t) count);
        if ((juce::int64) data.getSize() > maxFileBytes)
            return false;
    }

    if (in.getStatus().failed())
        return false;

    // A terminator after the bytes keeps any read one byte too far inside the block.
    const auto size = data.getSize();
    data.append ("", 1);
    text = decodedText (data, size);
    return true;
}

//==============================================================================
const juce::var* findProperty (const juce::var& object, const char* key)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperties().getVarPointer (juce::Identifier (key));

    return nullptr;
}

// A text as the file keeps it, read or written alike: anyone may edit the file, and a text that the reader
// would change or refuse must never be written, or the next start would lose it.
juce::String storedText (const juce::String& text)
{
    return cleanOutsideText (text);
}

juce::String textOf (const juce::var& object, const char* key, const juce::String& missing)
{
    const auto* value = findProperty (object, key);
    if (value == nullptr)
        return missing;

    // juce::var turns an object into its address, which is no text.
    if (value->isObject() || value->isArray() || value->isMethod() || value->isBinaryData())
        return {};

    return storedText (value->toString());
}

bool boolOf (const juce::var& object, const char* key, bool missing)
{
    const auto* value = findProperty (object, key);
    return value != nullptr ? (bool) *value : missing;
}

// As juce::var converts, except that a number beyond the range saturates instead of being undefined.
juce::int64 int64Of (const juce::var& object, const char* key, juce::int64 missing)
{
    const auto* value = findProperty (object, key);
    if (value == nullptr)
        return missing;

    if (value->isInt() || value->isInt64() || value->isBool())
        return (juce::int64) *value;
    if (value->isDouble())
        return saturatingInt64 ((double) *value);
    double number = 0.0;
    if (value->isString() && leadingNumber (value->toString().trim(), number))
        return saturatingInt64 (number);
    return 0;
}

int32_t int32Of (const juce::var& object, const char* key, int32_t missing)
{
    const auto wide = int64Of (object, key, missing);
    return (int32_t) juce::jlimit<juce::int64> (std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max(), wide);
}

//==============================================================================
bool readLocation (const juce::var& stored, Location& location)
{
    if (stored.getDynamicObject() == nullptr)
        return false;

    double lat = 0.0, lon = 0.0;
    if (!readNumber (stored, { "lat" }, lat) || !readNumber (stored, { "lon" }, lon) ||
        !isValidCoordinate (lat, lon))
        return false;

    Location place;
    place.valid = true;
    place.lat = lat;
    place.lon = lon;
    place.name = textOf (stored, "name", {});
    place.source = textOf (stored, "source", "auto");
    place.country = textOf (stored, "country", {});
    place.geoId = int64Of (stored, "geoId", 0);
    place.detail = textOf (stored, "detail", {});
    place.detailOsm = textOf (stored, "detailOsm", {});
    place.nameOk = boolOf (stored, "nameOk", false);
    place.time = int64Of (stored, "time", 0);

    if (!isOsmReference (place.detailOsm))
        place.detailOsm = {};

    // Files of earlier versions stored coordinates and names by other rules: their names are confirmed
    // again, and their automatic places count as stale so that they are located again.
    if (int32Of (stored, "coordDigits", 1) < currentCoordDigits)
    {
        place.nameOk = false;
        if (place.source == "auto")
        {
            place.geoId = 0;
            place.time = 0;
        }
    }

    if (int32Of (stored, "nameRule", 1) < currentNameRule)
        place.nameOk = false;

    if (place.geoId != 0)
    {
        place.nameOk = false;
        place.geoId = 0;
    }

    location = place;
    return true;
}

// A double the float fields can hold; anything else would reach the audio as infinity or NaN. The limit is
// the point from which a double rounds to infinity as a float, so the largest float, written with its
// 16 significant digits and read back, still counts.
bool narrowToFloat (double value, float& result)
{
    const double floatOverflow = std::ldexp (1.0, 128) - std::ldexp (1.0, 103);
    if (!std::isfinite (value) || std::abs (value) >= floatOverflow)
        return false;

    result = (float) value;
    return true;
}

void readLastWeather (const juce::var& stored, Settings& settings)
{
    if (stored.getDynamicObject() == nullptr)
        return;

    double lat = 0.0, lon = 0.0, temperature = 0.0;
    if (!readNumber (stored, { "lat" }, lat) || !readNumber (stored, { "lon" }, lon) ||
        !readNumber (stored, { "t" }, temperature))
        return;

    WeatherObservation observation;
    bool finite =
        std::isfinite (lat) && std::isfinite (lon) && narrowToFloat (temperature, observation.temperature);

    const auto readOptionalFloat = [&stored, &finite] (const char* key, float& field)
    {
        double value = 0.0;
        if (readNumber (stored, { key }, value))
            finite = narrowToFloat (value, field) && finite;
    };
    readOptionalFloat ("r", observation.precipitation);
    readOptionalFloat ("s", observation.snowfall);
    readOptionalFloat ("w", observation.wind);
    readOptionalFloat ("g", observation.gust);
    readOptionalFloat ("h", observation.humidity);
    readOptionalFloat ("c", observation.cloudCover);
    readOptionalFloat ("p", observation.pressure);

    double value = 0.0;
    if (readNumber (stored, { "d" }, value))
        observation.isDay = value > 0.5;
    if (readNumber (stored, { "k" }, value))
        observation.condition = juce::jlimit (0, 2, (int) saturatingInt32 (value));

    juce::int64 time = 0;
    if (readNumber (stored, { "time" }, value))
        time = saturatingInt64 (value);

    if (!finite)
    {
        settings.hasLastWeather = false;
        return;
    }

    settings.hasLastWeather = time > 0;
    settings.lastWeatherLat = lat;
    settings.lastWeatherLon = lon;
    settings.lastWeather = observation;
    settings.lastWeatherTime = time;
}

LanguageMode languageFromText (const juce::var& root)
{
    const auto* value = findProperty (root, "language");
    if (value == nullptr || !value->isString())
        return LanguageModes::followSystem;

    const auto text = value->toString();
    if (text == "en")
        return LanguageModes::english;
    if (text == "ja")
        return LanguageModes::japanese;
    return LanguageModes::followSystem;
}

const char* languageText (LanguageMode mode)
{
    if (mode == LanguageModes::english)
        return "en";
    if (mode == LanguageModes::japanese)
        return "ja";
    return "auto";
}

//==============================================================================
juce::var locationToVar (const Location& place)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("lat", place.lat);
    object->setProperty ("lon", place.lon);
    object->setProperty ("name", storedText (place.name));
    object->setProperty ("source", storedText (place.source));
    object->setProperty ("country", storedText (place.country));
    object->setProperty ("geoId", place.geoId);
    object->setProperty ("detail", storedText (place.detail));
    object->setProperty ("detailOsm", storedText (place.detailOsm));
    object->setProperty ("nameOk", place.nameOk);
    object->setProperty ("time", place.time);
    object->setProperty ("coordDigits", currentCoordDigits);
    object->setProperty ("nameRule", currentNameRule);
    return juce::var (object.get());
}

juce::var lastWeatherToVar (const Settings& settings)
{
    const auto& observation = settings.lastWeather;

    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("lat", settings.lastWeatherLat);
    object->setProperty ("lon", settings.lastWeatherLon);
    object->setProperty ("t", (double) observation.temperature);
    object->setProperty ("r", (double) observation.precipitation);
    object->setProperty ("s", (double) observation.snowfall);
    object->setProperty ("w", (double) observation.wind);
    object->setProperty ("g", (double) observation.gust);
    object->setProperty ("h", (double) observation.humidity);
    object->setProperty ("c", (double) observation.cloudCover);
    object->setProperty ("p", (double) observation.pressure);
    object->setProperty ("d", observation.isDay ? 1 : 0);
    object->setProperty ("k", (int) observation.condition);
    object->setProperty ("time", settings.lastWeatherTime);
    return juce::var (object.get());
}

juce::var settingsToVar (const Settings& settings)
{
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("autoLocation", settings.autoLocation);
    root->setProperty ("language", languageText (settings.language));

    if (settings.location.valid)
        root->setProperty ("loc", locationToVar (settings.location));

    if (settings.hasLastWeather)
        root->setProperty ("lastWeather", lastWeatherToVar (settings));

    return juce::var (root.get());
}

// Every step is checked: a full disk or a vanished folder must not leave a cut-off file to replace the
// good one with.
bool writeWholeFile (const juce::File& file, const std::string& bytes)
{
    {
        juce::FileOutputStream out (file, writeBufferBytes);
        if (!out.openedOk())
            return false;

        if (!out.write (bytes.data(), bytes.size()))
            return false;

        out.flush(); // writes the buffer and syncs the file to the disk
        if (out.getStatus().failed())
            return false;
    }

    // A short write, as when the disk fills up half-way, sets no error status: the length tells.
    return file.getSize() == (juce::int64) bytes.size();
}
} // namespace

bool loadSettings (const juce::File& file, Settings& settings)
{
    if (file == juce::File() || !platform::isRegularFile (file))
        return false;

    juce::String text;
    if (!readFileText (file, text))
        return false;

    const auto root = parseJson (text);
    if (root.getDynamicObject() == nullptr)
        return false;

    settings.autoLocation = boolOf (root, "autoLocation", true);
    settings.language = languageFromText (root);

    if (const auto* stored = findProperty (root, "loc"))
        readLocation (*stored, settings.location);

    if (const auto* stored = findProperty (root, "lastWeather"))
        readLastWeather (*stored, settings);

    return true;
}

bool saveSettings (const juce::File& file, const Settings& settings)
{
    juce::int64 writeTime = 0;
    return saveSettings (file, settings, writeTime);
}

bool saveSettings (const juce::File& file, const Settings& settings, juce::int64& writeTime)
{
    if (file == juce::File())
        return false;

    const auto bytes = formatJsonUtf8 (settingsToVar (settings));

    // The result does not matter here: without the folder the temporary file cannot be opened.
    file.getParentDirectory().createDirectory();

    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (!writeWholeFile (temporary.getFile(), bytes))
        return false;

    // Renaming keeps the last-write time, so this is the time the settings file will have.
    const auto writtenTime = fileWriteTime (temporary.getFile());

    if (!platform::replaceFileAtomically (temporary.getFile(), file))
        return false;

    writeTime = writtenTime;
    return true;
}
