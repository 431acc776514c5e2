#pragma once

#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/ScratchFolder.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace settingstest
{
using ::ScratchFolder;

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.write (bytes.data(), bytes.size());
}

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.getSize() == 0)
        return {};
    return std::string ((const char*) data.getData(), data.getSize());
}

// Sets the last-write time to the nanosecond, as another process's write would leave it.
inline void setWriteTimeNs (const juce::File& file, juce::int64 nanoseconds)
{
    struct timespec times[2];
    constexpr juce::int64 perSecond = 1000000000;
    const auto seconds = nanoseconds / perSecond - (nanoseconds % perSecond < 0 ? 1 : 0);
    times[0].tv_sec = times[1].tv_sec = (time_t) seconds;
    times[0].tv_nsec = times[1].tv_nsec = (long) (nanoseconds - seconds * perSecond);
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

inline juce::int64 writeTimeNs (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
}

// Writes the file as another process would: new contents and a write time of its own.
inline void writeAsOtherProcess (const juce::File& file, const std::string& json, juce::int64 writeTimeMs)
{
    writeBytes (file, json);
    setWriteTimeNs (file, writeTimeMs * 1000000 + 345678);
}

// Every remote service on a closed loopback port, and the given settings file.
inline ServiceConfig testConfig (const juce::File& settingsFile, LocaleSource locale = {})
{
    auto config = closedServiceConfig (settingsFile);
    config.locale = std::move (locale);
    return config;
}

// The service with its loop replaced by an idle wait, so that what start-up published and what the file
// holds stay exactly as start-up and the test left them.
class IdleService : public WeatherService
{
public:
    explicit IdleService (ServiceConfig serviceConfig)
        : WeatherService (std::move (serviceConfig))
    {
    }

    ~IdleService() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (8000);
    }

private:
    void run() override
    {
        while (!threadShouldExit())
            wait (-1);
    }
};

// Lets a write of this process reach only the given length, as a disk that fills up half-way does; root is
// bound by the limit too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool active = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// Every entry of the folder, hidden ones included: a temporary file left behind would be hidden.
inline size_t entriesIn (const juce::File& folder)
{
    std::error_code error;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator (folder.getFullPathName().toStdString(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment (error))
        ++count;
    return count;
}

inline Settings loadOrFail (const juce::File& file)
{
    Settings settings;
    EXPECT_TRUE (loadSettings (file, settings)) << file.getFullPathName();
    return settings;
}

inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The text as a file in UTF-16 with its byte-order mark, as Windows' editors save it. Every unit is written
// as given, so that a surrogate without its partner stays one.
inline std::string utf16File (const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (const auto unit : u"\uFEFF" + text)
    {
        const auto high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? std::string ({ high, low }) : std::string ({ low, high });
    }
    return bytes;
}
} // namespace settingstest
