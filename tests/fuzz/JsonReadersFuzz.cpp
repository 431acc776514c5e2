// libFuzzer entry point for the readers of outside JSON: every input goes, as an answer body, through
// parseJson, parseForecast, parseIpLocation and the geocoder's readers and, as a settings file, through
// loadSettings. A crash, a sanitizer report or a broken promise of a reader (see ReaderPromises) stops the
// run with the input saved.

#include "fuzz/FuzzInputCap.h"
#include "service/Http.h"
#include "support/ReaderPromises.h"
#include "support/ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    // One byte past the largest body the HTTP layer hands on; the settings file reader's cap is the same
    // megabyte.
    raiseDefaultInputCap (argc, argv, (size_t) HttpLimits::maxBodyBytes + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const ScratchFolder scratch;

    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto broken = ReaderPromises::brokenPromises (bytes, scratch.settingsFile());
    if (!broken.empty())
    {
        std::fputs (broken.c_str(), stderr);
        std::abort();
    }
    return 0;
}
