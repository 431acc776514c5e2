#include "service/JsonReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
juce::var objectFrom (const char* json)
{
    const auto parsed = parseJson (json);
    EXPECT_TRUE (parsed.isObject()) << json;
    return parsed;
}

std::string nested (int depth, const std::string& inner = {})
{
    return std::string ((size_t) depth, '[') + inner + std::string ((size_t) depth, ']');
}

TEST (ParseJson, AcceptsOnlyAnObjectOrAnArrayAtTheTop)
{
    EXPECT_TRUE (parseJson ("[]").isArray());
    EXPECT_EQ (parseJson ("[]").size(), 0);
    EXPECT_TRUE (parseJson (" {\"a\": 1} ").isObject());

    for (const auto* text :
         { "", "   \r\n\t", "42", "\"text\"", "true", "null", "not json", "{\"a\":", "[1,", "<html>" })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (parseJson (text).isVoid());
    }
}

TEST (ParseJson, RefusesNestingBeyondTheLimitBeforeParsing)
{
    EXPECT_TRUE (parseJson (nested (maxJsonNesting)).isArray());
    EXPECT_TRUE (parseJson (nested (maxJsonNesting + 1)).isVoid());

    // Deep enough to overflow the stack of a recursive parser many times over.
    EXPECT_TRUE (parseJson (std::string (100000, '[')).isVoid());
    EXPECT_TRUE (parseJson (std::string (100000, '{')).isVoid());
    EXPECT_TRUE (parseJson ("{\"current\":" + nested (100000) + "}").isVoid());
}

TEST (ParseJson, BracketsInsideTextsDoNotCountAsNesting)
{
    const std::string deepText (1000, '[');
    const std::string cases[] = {
        "{\"a\":\"" + deepText + "\"}",
        "{\"a\":\"\\\"" + deepText + "\"}", // an escaped quote does not end the text
        "{\"a\":'" + deepText + "'}",       // JUCE also reads single-quoted texts
    };
    for (const auto& json : cases)
    {
        const auto parsed = parseJson (json);
        ASSERT_TRUE (parsed.isObject()) << json.substr (0, 12);
        EXPECT_TRUE (parsed["a"].toString().endsWith (deepText));
    }

    // Closing brackets inside texts cannot hide real nesting either.
    EXPECT_TRUE (parseJson ("[\"]]]]\"," + nested (maxJsonNesting) + "]").isVoid());
}

// JUCE's parser would wrap an integer too long for 64 bits into an arbitrary value.
TEST (ParseJson, IntegersTooLongForSixtyFourBitsKeepTheirMagnitude)
{
    const auto answer = parseJson (R"({"big":99999999999999999999,"negative":-99999999999999999999,)"
                                   R"("inText":"99999999999999999999","small":123456789012345678})");
    double value = 0.0;
    ASSERT_TRUE (readNumber (answer, { "big" }, value));
    EXPECT_DOUBLE_EQ (value, 1.0e20);
    EXPECT_EQ (saturatingInt32 (value), INT32_MAX);
    ASSERT_TRUE (readNumber (answer, { "negative" }, value));
    EXPECT_DOUBLE_EQ (value, -1.0e20);
    EXPECT_EQ (saturatingInt64 (value), INT64_MIN);
    EXPECT_EQ (answer["inText"].toString(), "99999999999999999999") << "texts are left alone";
    EXPECT_EQ ((juce::int64) answer["small"], 123456789012345678LL);
}

TEST (ReadNumber, TakesTheFirstKeyThatHoldsANumberOrNumericText)
{
    struct Case
    {
        const char* json;
        bool found;
        double expected;
    };
    const Case cases[] = {
        { "{\"latitude\":\"n/a\",\"lat\":35.6}", true, 35.6 },
        { "{\"lat\":\" 35.68 \"}", true, 35.68 },
        { "{\"latitude\":12,\"lat\":35.6}", true, 12.0 },
        { "{\"latitude\":5000000000}", true, 5000000000.0 },
        { "{\"lat\":\"-1e2\"}", true, -100.0 },
        { "{\"lat\":\"-\"}", true, 0.0 },
        { "{\"lat\":\"e\"}", true, 0.0 },
        { "{\"lat\":\"1.2.3\"}", true, 1.2 },
        { "{\"lat\":\"\"}", false, 0.0 },
        { "{\"lat\":true}", false, 0.0 },
        { "{\"lat\":null}", false, 0.0 },
        { "{\"lat\":[1]}", false, 0.0 },
        { "{\"lat\":{\"v\":1}}", false, 0.0 },
        { "{\"lat\":\"12 N\"}", false, 0.0 },
        { "{}", false, 0.0 },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.json);
        double value = -999.0;
        EXPECT_EQ (readNumber (objectFrom (row.json), { "latitude", "lat" }, value), row.found);
        EXPECT_DOUBLE_EQ (value, row.found ? row.expected : -999.0);
    }
}

TEST (ReadNumber, FindsNothingInAnArrayOrVoid)
{
    for (const auto& notAnObject : { parseJson ("[1,2]"), juce::var() })
    {
        double value = 7.0;
        EXPECT_FALSE (readNumber (notAnObject, { "0", "lat" }, value));
        EXPECT_EQ (value, 7.0);
    }
}

TEST (ReadString, TakesTheFirstKeyThatHoldsANonEmptyText)
{
    struct Case
    {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        { "{\"city\":\"\",\"region\":\"Kanto\"}", "Kanto" },
        { "{\"city\":12}", "" },
        { "{\"city\":\" Osaka \",\"region\":\"Kansai\"}", " Osaka " },
        { "{\"city\":null,\"region\":[\"Kanto\"]}", "" },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.json);
        EXPECT_EQ (readString (objectFrom (row.json), { "city", "region" }), juce::String (row.expected));
    }
    EXPECT_EQ (readString (parseJson ("[\"Kanto\"]"), { "city" }), juce::String());
}

TEST (SaturatingInt, TruncatesTowardZeroAndStopsAtTheLimits)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto max32 = std::numeric_limits<int32_t>::max();
    constexpr auto min32 = std::numeric_limits<int32_t>::min();
    struct Case
    {
        double value;
        int32_t expected32;
    };
    const Case cases[] = {
        { 99.7, 99 },    { -45.9, -45 }, { 0.9, 0 },      { -0.9, 0 },          { 3e9, max32 },
        { -3e9, min32 }, { inf, max32 }, { -inf, min32 }, { std::nan (""), 0 }, { 2147483647.5, max32 },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.value);
        EXPECT_EQ (saturatingInt32 (row.value), row.expected32);
    }

    EXPECT_EQ (saturatingInt64 (1e300), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (saturatingInt64 (-1e300), std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (saturatingInt64 (-12345678901.9), -12345678901LL);
}
} // namespace
