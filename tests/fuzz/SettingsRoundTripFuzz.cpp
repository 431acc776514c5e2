// libFuzzer entry point for the settings file's round trip: every input becomes a record the plug-in can
// hold (see SettingsRoundTrip::recordFrom), with texts of any length and content, which is written, read
// back and written again. A crash, a sanitizer report or a broken promise stops the run with the input
// saved.

#include "fuzz/FuzzInputCap.h"
#include "support/ScratchFolder.h"
#include "support/SettingsRoundTrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // Names of a megabyte and more: past any bound of the writer and the reader.
    raiseDefaultInputCap (argc, argv, (size_t) 2 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const ScratchFolder scratch;

    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto broken =
        SettingsRoundTrip::brokenPromises (SettingsRoundTrip::recordFrom (bytes), scratch.settingsFile());
    if (!broken.empty())
    {
        std::fputs (broken.c_str(), stderr);
        std::abort();
    }
    return 0;
}
