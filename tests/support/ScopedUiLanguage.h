#pragma once

#include "shared/LanguageMode.h"

// Shows English or Japanese for one test and puts the previous mode back, so that tests sharing a process
// do not depend on each other's language.
class ScopedUiLanguage
{
public:
    explicit ScopedUiLanguage (bool japanese)
        : previousMode (uiLanguageMode.load())
    {
        setLanguageMode (japanese ? LanguageModes::japanese : LanguageModes::english);
    }

    ~ScopedUiLanguage() { setLanguageMode (previousMode); }

    ScopedUiLanguage (const ScopedUiLanguage&) = delete;
    ScopedUiLanguage& operator= (const ScopedUiLanguage&) = delete;

private:
    const int previousMode;
};
