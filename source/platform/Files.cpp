#include "platform/Files.h"

#include <cstdlib>
#include <sys/stat.h>

namespace platform
{
namespace
{
juce::String absolutePathFromEnvironment (const char* name)
{
    const char* value = std::getenv (name);
    if (value == nullptr)
        return {};

    const auto path = juce::String::fromUTF8 (value);
    return juce::File::isAbsolutePath (path) ? path : juce::String();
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
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return 0;

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return 0;

    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) (info.st_mtim.tv_nsec / 1000000);
}
} // namespace platform
