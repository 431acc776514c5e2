#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// libFuzzer makes inputs of at most 4096 bytes unless told otherwise, far below the limits of the readers
// it tests, and what hides behind a limit is never reached. Called from LLVMFuzzerInitialize, which runs
// before libFuzzer reads its flags, this adds "-max_len=" with the given size unless the command line sets
// one.
inline void raiseDefaultInputCap (int* argc, char*** argv, size_t bytes)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp ((*argv)[i], "-max_len=", 9) == 0)
            return;

    // libFuzzer keeps the arguments for the whole run.
    static std::string flag;
    static std::vector<char*> arguments;
    flag = "-max_len=" + std::to_string (bytes);
    arguments.assign (*argv, *argv + *argc);
    arguments.push_back (flag.data());
    arguments.push_back (nullptr);

    *argv = arguments.data();
    ++*argc;
}
