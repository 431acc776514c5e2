/*
 * Builds a Settings record from arbitrary bytes and checks that the settings file carries it
 * through a write and a read. recordFrom reads fixed-width fields through ByteReader, which gives
 * zeros past the end, and forces each value into what the plug-in's own records can hold; then it
 * reads NUL-separated texts. brokenPromises saves the record, checks the file size, loads it,
 * compares the values through checkValues and checkTexts, and saves the loaded record again to
 * compare bytes. Each failed check appends one line to a stream; it returns early only when a
 * write or the load fails.
 */
#include "support/SettingsRoundTrip.h"

#include "service/JsonReading.h"
#include "service/PlaceNaming.h"
#include "service/SettingsFile.h"
#include "shared/OutsideText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace SettingsRoundTrip
{
namespace
{
// The reader refuses a file of a megabyte; a file of the plug-in, with every text at its bound in four-byte
// characters, is a few kilobytes.
constexpr size_t largestFileBytes = 16 * 1024;

// Takes the bytes in order; past their end every value reads as zero.
class ByteReader
{
public:
    explicit ByteReader (const std::string& source)
        : bytes (source)
    {
    }

    template <typename Value>
    Value next()
    {
        unsigned char raw[sizeof (Value)] = {};
        // The copy is limited to the bytes left, and the zeroed raw keeps the rest zero, so a read
        // past the end gives 0 instead of reading out of range; position never passes size, so the
        // subtraction does not wrap.
        const auto count = std::min (sizeof (Value), bytes.size() - position);
        std::memcpy (raw, bytes.data() + position, count);
        position += count;

        Value value;
        // Copying into Value avoids a misaligned read; a float or double made from arbitrary bytes
        // may be NaN or infinite, which the callers turn into zero.
        std::memcpy (&value, raw, sizeof (Value));
        return value;
    }

    // The next text, up to a NUL byte or the end.
    juce::String nextText()
    {
        std::vector<juce::juce_wchar> characters;
        while (position < bytes.size())
        {
            const auto byte = (unsigned char) bytes[position++];
            if (byte == 0)
                break;

            if (byte < 0xe0)
            {
                characters.push_back (byte);
                continue;
            }

            // Example: bytes e1 02 03 give ((0xe1 & 0x1f) << 16) | 0x0200 | 0x03 = 0x10203; a high
            // or low byte missing at the end reads as zero through next.
            const auto high = (unsigned char) next<char>(), low = (unsigned char) next<char>();
            const auto character = (juce::juce_wchar) (((byte & 0x1fu) << 16) | (high << 8) | low);
            if (character != 0) // a juce::String ends at a NUL
                characters.push_back (character);
        }

        // Terminator for CharPointer_UTF32, which also makes a text with no characters a valid
        // empty string.
        characters.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (characters.data()));
    }

private:
    // Refers to the caller's string, which must outlive the reader; recordFrom keeps both in one
    // scope.
    const std::string& bytes;
    size_t position = 0;
};

// NaN and the infinities become zero, so the remainder calls and the stored values always get
// finite numbers.
double finiteOrZero (double value)
{
    return std::isfinite (value) ? value : 0.0;
}

float finiteOrZero (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}

//==============================================================================
std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    // An unreadable file gives empty bytes, which then differ from any file that was written.
    if (!file.loadFileAsData (data))
        return {};
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

void checkTexts (const Location& written, const Location& read, std::ostream& broken)
{
    const std::pair<const juce::String*, const juce::String*> texts[] = {
        { &written.name, &read.name },           { &written.source, &read.source },
        { &written.country, &read.country },     { &written.detail, &read.detail },
        { &written.detailOsm, &read.detailOsm },
    };

    for (const auto& [before, after] : texts)
        if (*after != cleanOutsideText (*before))
            broken << "a text was read back other than cleaned and bounded: " << after->quoted() << "\n";
}

// Every value but the coordinates, whose file text the byte comparison covers.
void checkValues (const Settings& written, const Settings& read, std::ostream& broken)
{
    if (read.autoLocation != written.autoLocation || read.language != written.language)
        broken << "automatic location or the language was read back changed\n";

    const auto& place = written.location;
    // The texts, id, confirmation and time are compared only when both sides hold a valid place.
    if (read.location.valid != place.valid)
        broken << "the place was lost or appeared\n";
    else if (place.valid)
    {
        checkTexts (place, read.location, broken);
        if (read.location.geoId != place.geoId || read.location.nameOk != place.nameOk ||
            read.location.time != place.time)
            broken << "the place's id, confirmation or time was read back changed\n";
    }

    if (read.hasLastWeather != written.hasLastWeather)
        broken << "the stored observation was lost or appeared\n";
    else if (written.hasLastWeather &&
             (!(read.lastWeather == written.lastWeather) || read.lastWeatherTime != written.lastWeatherTime))
        broken << "the stored observation was read back changed\n";
}
} // namespace

Settings recordFrom (const std::string& bytes)
{
    ByteReader in (bytes);
    // Flag bits: 1 automatic location, 2 place valid, 4 name confirmed, 8 day, 16 stored
    // observation.
    const auto flags = in.next<uint8_t>();
    const auto choices = in.next<uint8_t>();

    Settings record;
    record.autoLocation = (flags & 1) != 0;
    // The choices byte gives two picks: choices % 3 the language, and choices / 3 % 3 the
    // condition; 7 gives language 1 and condition 2.
    record.language = (LanguageMode) (choices % 3);

    auto& place = record.location;
    // The remainder keeps latitude within ±90 and longitude within ±180: a latitude of 200 becomes
    // 20, a longitude of 400 becomes 40.
    place.lat = std::remainder (finiteOrZero (in.next<double>()), 180.0);
    place.lon = std::remainder (finiteOrZero (in.next<double>()), 360.0);
    // The flag alone cannot make a place valid; isValidCoordinate must accept the folded
    // coordinates too.
    place.valid = (flags & 2) != 0 && isValidCoordinate (place.lat, place.lon);
    place.nameOk = (flags & 4) != 0;
    place.time = in.next<juce::int64>();

    PlaceCandidate reference;
    reference.osmType = in.next<char>();
    reference.osmId = in.next<juce::int64>();
    // The reference goes through osmReferenceOf, so detailOsm holds only what that function makes
    // of the type byte and id.
    place.detailOsm = osmReferenceOf (reference);

    record.lastWeatherLat = finiteOrZero (in.next<double>());
    record.lastWeatherLon = finiteOrZero (in.next<double>());
    auto& observation = record.lastWeather;
    for (auto* field :
         { &observation.temperature, &observation.precipitation, &observation.snowfall, &observation.wind,
           &observation.gust, &observation.humidity, &observation.cloudCover, &observation.pressure })
        *field = finiteOrZero (in.next<float>());
    observation.isDay = (flags & 8) != 0;
    observation.condition = (int32_t) (choices / 3 % 3);

    // The reader takes the stored time through a double, as every file of the plug-in gives it.
    record.lastWeatherTime = saturatingInt64 ((double) in.next<juce::int64>());
    // A zero or negative stored time clears the observation even when its flag is set.
    record.hasLastWeather = (flags & 16) != 0 && record.lastWeatherTime > 0;

    // The texts come last and take whatever bytes remain; once the bytes run out, each further
    // text is empty.
    place.name = in.nextText();
    place.source = in.nextText();
    place.country = in.nextText();
    place.detail = in.nextText();
    return record;
}

std::string brokenPromises (const Settings& record, const juce::File& settingsFile)
{
    std::ostringstream broken;
    // Without a first write there is nothing to read back, so this failure ends the check at once.
    if (!saveSettings (settingsFile, record))
        return "the record could not be written\n";

    const auto written = readBytes (settingsFile);
    // The bound is far below the reader's refusal size, so a text that blows up the file is caught
    // here.
    if (written.size() > largestFileBytes)
        broken << "the file grew to " << written.size() << " bytes\n";

    Settings read;
    // A failed load still returns whatever size complaint was already found.
    if (!loadSettings (settingsFile, read))
        return broken.str() + "the written file was not read back\n";
    checkValues (record, read, broken);

    // Writing what was read must give the first file byte for byte, which also covers the
    // coordinates that checkValues skips.
    if (!saveSettings (settingsFile, read))
        return broken.str() + "the record read back could not be written\n";
    if (readBytes (settingsFile) != written)
        broken << "writing what was read back gave other bytes\n";

    return broken.str();
}
} // namespace SettingsRoundTrip
