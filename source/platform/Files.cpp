#include "platform/Files.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace platform
{
namespace
{
// Only a path that starts at the root counts. juce::File would also take "~/x" as absolute and expand it
// through the password database, and a relative path would resolve against whatever the host's working
// folder happens to be.
juce::String absolutePathFromEnvironment (const char* name)
{
    const char* value = std::getenv (name);
    if (value == nullptr || value[0] != '/')
        return {};

    return juce::String::fromUTF8 (value);
}

bool statFile (const juce::File& file, struct stat& info)
{
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0;
}
} // namespace

juce::File roamingAppDataFolder()
{
    const auto configHome = absolutePathFromEnvironment ("XDG_CONFIG_HOME");
    if (configHome.isNotEmpty())
        return juce::File (configHome);

    const auto home = absolutePathFromEnvironment ("HOME");
    if (home.isNotEmpty())
        return juce::File (home).getChildFile (".config");

    return {};
}

juce::int64 fileWriteTimeMs (const juce::File& file)
{
    struct stat info
    {
    };
    if (!statFile (file, info))
        return 0;

    // Floor division keeps times before 1970 consistent: tv_nsec is never negative.
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) (info.st_mtim.tv_nsec / 1000000);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return statFile (file, info) && S_ISREG (info.st_mode);
}

bool replaceFileAtomically (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();
    return from.isNotEmpty() && to.isNotEmpty() && std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
}
} // namespace platform
