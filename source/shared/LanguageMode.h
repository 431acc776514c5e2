#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>

// 0 follows the system's language, 1 English, 2 Japanese.
using LanguageMode = int32_t;

namespace LanguageModes
{
constexpr LanguageMode followSystem = 0;
constexpr LanguageMode english = 1;
constexpr LanguageMode japanese = 2;
} // namespace LanguageModes

// Where the system's language is read from when the mode follows the system. The production source is the
// platform layer; tests give their own.
struct LocaleSource
{
    std::function<juce::String()> preferredUiLanguage; // empty when unreadable
    std::function<juce::String()> localeLanguage;      // ISO 639 name, empty when unreadable

    static LocaleSource system();
};

// The resolved choice, written only by setLanguageMode and read lock-free by every editor.
extern std::atomic<int32_t> uiLanguageMode;
extern std::atomic<bool> uiJapanese;
extern std::atomic<int32_t> uiLanguageSerial; // grows whenever the mode or the resolved choice changes

bool isJapaneseLanguageName (const juce::String& languageName);

void setLanguageMode (int mode);
void setLanguageMode (int mode, const LocaleSource& locale);
