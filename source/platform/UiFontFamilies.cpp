/*
 * Supplies a fixed list of Japanese-capable UI font family names.
 */
#include "platform/UiFontFamilies.h"

namespace platform
{
juce::StringArray japaneseUiFontFamilies()
{
    return { "BIZ UDPGothic", "IPAPGothic", "VL PGothic" };
}
} // namespace platform
