#pragma once

#include "service/JsonReading.h"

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

// Distinct member names of at most the given length, all the same character but for their last three, in one
// object when there are at most 2 047, else in an object of its own for each 2 046 or fewer, inside one.
// With more than one copy, the object is repeated as the members "0", "1" and so on of one object. Wherever
// names are compared, they are compared through their common start.
inline std::string namesAlikeButTheirEnds (int names, size_t nameBytes, const std::string& character,
                                           int copies = 1)
{
    static const char symbols[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string common;
    while (common.size() + character.size() + 3 <= nameBytes)
        common += character;

    const int parts = names <= 2047 ? 1 : (names + 2045) / 2046;
    const auto object = [&]
    {
        std::string text = "{";
        for (int part = 0, name = 0; part < parts; ++part)
        {
            if (parts > 1)
                text += (part == 0 ? "\"" : ",\"") + std::to_string (part) + "\":{";

            for (const int first = name; name < names && name < first + (names + parts - 1) / parts; ++name)
            {
                const char end[] = { symbols[name / 3844 % 62], symbols[name / 62 % 62], symbols[name % 62],
                                     0 };
                text += (name == first ? "\"" : ",\"") + common + end + "\":0";
            }

            if (parts > 1)
                text += "}";
        }
        return text + "}";
    }();

    if (copies == 1)
        return object;

    std::string text = "{\"0\":" + object;
    for (int copy = 1; copy < copies; ++copy)
        text += ",\"" + std::to_string (copy) + "\":" + object;
    return text + "}";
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
        { "2 047 names of about 500 bytes, the same CJK characters but the last three",
          namesAlikeButTheirEnds (2047, 500, "\xe6\x9d\xb1") },
        { "4 092 names of about 250 bytes, the same CJK characters but the last three",
          namesAlikeButTheirEnds (4092, 250, "\xe6\x9d\xb1") },
        { "4 092 names of about 250 bytes, the same letter but the last three",
          namesAlikeButTheirEnds (4092, 250, "a") },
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

// Texts within every bound of the readers that ask the most of them; each is read.
inline std::vector<HostileJsonText> heaviestReadableJsonTexts()
{
    constexpr int mostNames = (maxJsonValues - 3) / 2 * 2; // in two objects inside one, a value each
    constexpr size_t textBytes = 1040000;
    std::string cjk;
    while (cjk.size() < textBytes)
        cjk += "\xe6\x9d\xb1";

    return {
        { "a place named by a megabyte of CJK characters",
          "{\"loc\":{\"lat\":35.68,\"lon\":139.77,\"name\":\"" + cjk + "\"}}" },
        { "a stored temperature of a megabyte of digits as text",
          "{\"lastWeather\":{\"lat\":35.68,\"lon\":139.77,\"t\":\"" + std::string (textBytes, '9') +
              "\",\"time\":1700000000000}}" },
        { "4 092 names, as many bytes of names as a text may hold",
          namesAlikeButTheirEnds (mostNames, maxJsonNameBytes / mostNames, "a") },
        { "60 copies of an object of 32 names of about 500 bytes, the same CJK characters but the last three",
          namesAlikeButTheirEnds (32, (maxJsonNameBytes - 256) / 32, "\xe6\x9d\xb1", 60) },
    };
}
