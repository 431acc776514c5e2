#pragma once

#include <string>
#include <vector>

// Texts that have crashed, stalled or fooled JSON readers, each small enough to pass the 1 MiB caps on
// answers and on the settings file.
struct HostileJsonText
{
    const char* name;
    std::string bytes;
};

inline std::string manyKeysObject (int count)
{
    // Keys of up to three letters and digits, so that 112 000 members fit in under 1 MiB.
    static const char symbols[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text = "{";
    for (int i = 0; i < count; ++i)
    {
        std::string key;
        for (int n = i; key.empty() || n > 0; n /= 62)
            key += symbols[n % 62];
        text += (i == 0 ? "\"" : ",\"") + key + "\":0";
    }
    return text + "}";
}

inline std::string manyElementsArray (int count)
{
    std::string text = "[0";
    for (int i = 1; i < count; ++i)
        text += ",0";
    return text + "]";
}

inline std::vector<HostileJsonText> hostileJsonTexts()
{
    return {
        { "a quote after a minus, then 400 000 [", "[-\"," + std::string (400000, '[') },
        { "[-]", "[-]" },
        { "[-}", "[-}" },
        { "-'", "-'" },
        { "100 000 {", std::string (100000, '{') },
        { "100 000 [", std::string (100000, '[') },
        { "100 000 [ inside an object", "{\"current\":" + std::string (100000, '[') },
        { "an object of 112 000 keys", manyKeysObject (112000) },
        { "an array of 200 000 elements", manyElementsArray (200000) },
        { "a lone byte-order mark", "\xef\xbb\xbf" },
        { "a byte-order mark before 100 000 [", "\xef\xbb\xbf" + std::string (100000, '[') },
        { "nothing", "" },
        { "white space", " \r\n\t " },
        { "invalid UTF-8 after the value", "{\"lat\":10,\"lon\":20}\xc3" },
        { "a bare NaN", "{\"lat\":NaN,\"lon\":20}" },
        { "a bare Infinity", "{\"lat\":Infinity,\"lon\":20}" },
        { "1e400", "{\"lat\":1e400,\"lon\":20}" },
        { "-1e400", "{\"lat\":-1e400,\"lon\":20}" },
        { "an exponent past 32 bits", "{\"lat\":1e4294967297,\"lon\":1e4294967298}" },
        { "single quotes", "{'lat':10,'lon':20}" },
        { "a trailing comma", "{\"lat\":10,\"lon\":20,}" },
        { "an empty key", "{\"\":1,\"lat\":10,\"lon\":20}" },
        { "a comment", "{\"lat\":10,/* here */\"lon\":20}" },
    };
}
