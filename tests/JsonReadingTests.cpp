/*
 * Tests the JSON reader and the number helpers used on service answers. parseJson yields a void
 * var for anything it refuses. That covers a top level other than an object or array, nesting past
 * maxJsonNesting, containers past maxJsonContainerSize, more than maxJsonValues values, member
 * names past maxJsonNameBytes, and any text outside standard JSON. readNumber and readString try a
 * list of keys in order and take the first that qualifies, leaving the output untouched when none
 * does. leadingNumber reads the number at the start of a text, and saturatingInt32 and
 * saturatingInt64 clamp a double into an integer range.
 */
#include "service/JsonReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Flags a parse that is not an object but still returns the result, so the row's own checks also
// run.
juce::var objectFrom (const char* json)
{
    const auto parsed = parseJson (json);
    EXPECT_TRUE (parsed.isObject()) << json;
    return parsed;
}

// Wraps inner in depth brackets on each side: nested (2, "x") gives [[x]].
std::string nested (int depth, const std::string& inner = {})
{
    return std::string ((size_t) depth, '[') + inner + std::string ((size_t) depth, ']');
}

TEST (ParseJson, AcceptsOnlyAnObjectOrAnArrayAtTheTop)
{
    EXPECT_TRUE (parseJson ("[]").isArray());
    // An empty array is read, not refused.
    EXPECT_EQ (parseJson ("[]").size(), 0);
    EXPECT_TRUE (parseJson (" {\"a\": 1} ").isObject());

    for (const auto* text :
         { "", "   \r\n\t", "42", "\"text\"", "true", "null", "not json", "{\"a\":", "[1,", "<html>" })
    {
        SCOPED_TRACE (text);
        // Bare scalars, empty or blank text and broken syntax are all refused.
        EXPECT_TRUE (parseJson (text).isVoid());
    }
}

TEST (ParseJson, RefusesNestingBeyondTheLimitBeforeParsing)
{
    // Exactly maxJsonNesting levels are read; one more is refused.
    EXPECT_TRUE (parseJson (nested (maxJsonNesting)).isArray());
    EXPECT_TRUE (parseJson (nested (maxJsonNesting + 1)).isVoid());

    // Deep enough to overflow the stack of a recursive parser many times over.
    EXPECT_TRUE (parseJson (std::string (100000, '[')).isVoid());
    EXPECT_TRUE (parseJson (std::string (100000, '{')).isVoid());
    // Deep nesting inside a member is refused just as at the top.
    EXPECT_TRUE (parseJson ("{\"current\":" + nested (100000) + "}").isVoid());
}

// The last check wraps an outer array around maxJsonNesting levels, one level past the limit,
// behind a text of closing brackets.
TEST (ParseJson, BracketsInsideTextsDoNotCountAsNesting)
{
    const std::string deepText (1000, '[');
    const std::string cases[] = {
        "{\"a\":\"" + deepText + "\"}",
        "{\"a\":\"\\\"" + deepText + "\"}", // an escaped quote does not end the text
    };
    for (const auto& json : cases)
    {
        const auto parsed = parseJson (json);
        ASSERT_TRUE (parsed.isObject()) << json.substr (0, 12);
        // The check uses endsWith rather than equality, since the second text starts with the
        // escaped quote.
        EXPECT_TRUE (parsed["a"].toString().endsWith (deepText));
    }

    // Closing brackets inside texts cannot hide real nesting either.
    EXPECT_TRUE (parseJson ("[\"]]]]\"," + nested (maxJsonNesting) + "]").isVoid());
}

TEST (ParseJson, RefusesContainersAndTextsBeyondTheirBounds)
{
    // Builds an object with members k0, k1 and so on: objectOf (2) gives {"k0":0,"k1":0}.
    const auto objectOf = [] (int members)
    {
        std::string text = "{";
        for (int i = 0; i < members; ++i)
            text += (i == 0 ? "\"k" : ",\"k") + std::to_string (i) + "\":0";
        return text + "}";
    };
    // Joins copies of element: arrayOf (3, "0") gives [0,0,0]. The text holds at least one element
    // whatever the count.
    const auto arrayOf = [] (int elements, const std::string& element)
    {
        std::string text = "[" + element;
        for (int i = 1; i < elements; ++i)
            text += "," + element;
        return text + "]";
    };

    // Exactly maxJsonContainerSize members or elements are read; one more is refused.
    EXPECT_EQ (parseJson (objectOf (maxJsonContainerSize)).getDynamicObject()->getProperties().size(),
               maxJsonContainerSize);
    EXPECT_TRUE (parseJson (objectOf (maxJsonContainerSize + 1)).isVoid());
    EXPECT_EQ (parseJson (arrayOf (maxJsonContainerSize, "0")).size(), maxJsonContainerSize);
    EXPECT_TRUE (parseJson (arrayOf (maxJsonContainerSize + 1, "0")).isVoid());

    // Every value counts toward the bound of the whole text, the containers too: an outer array and its
    // inner arrays of two.
    const int pairs = (maxJsonValues - 1) / 3;
    // Each pair costs three values, the inner array and its two zeros, plus one for the outer
    // array. Were maxJsonValues 100, pairs would be 33 and the text would hold 1 + 99 = 100
    // values.
    EXPECT_TRUE (parseJson (arrayOf (pairs, "[0,0]")).isArray());
    EXPECT_TRUE (parseJson (arrayOf (pairs + 1, "[0,0]")).isVoid());

    // A repeated name replaces the member, as juce::JSON does.
    const auto repeated = parseJson ("{\"a\":1,\"a\":2,\"b\":3}");
    ASSERT_TRUE (repeated.isObject());
    // Two members remain, and a holds its later value.
    EXPECT_EQ (repeated.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ ((int) repeated["a"], 2);
}

// The bound on names counts the bytes of each distinct name once, however often the text uses it.
TEST (ParseJson, RefusesMemberNamesBeyondTheirBound)
{
    constexpr size_t nameBytes = 512;
    // How many names of nameBytes each fit exactly within maxJsonNameBytes.
    constexpr int names = maxJsonNameBytes / (int) nameBytes;
    // 509 n characters followed by a three-digit number from 100 up give distinct names of 512
    // bytes, as long as index stays below 900.
    const auto nameOf = [] (int index)
    { return std::string (nameBytes - 3, 'n') + std::to_string (100 + index); };
    // Writes names - 1 members nameOf (i) with value i, then lastName with value -1.
    const auto objectOf = [&nameOf] (const std::string& lastName)
    {
        std::string text = "{";
        for (int i = 0; i + 1 < names; ++i)
            text += "\"" + nameOf (i) + "\":" + std::to_string (i) + ",";
        return text + "\"" + lastName + "\":-1}";
    };

    const auto full = objectOf (nameOf (names - 1));
    const auto parsed = parseJson (full);
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed.getDynamicObject()->getProperties().size(), names);
    EXPECT_EQ ((int) parsed[juce::Identifier (nameOf (7))], 7);

    // A last name one byte longer takes the total just past the bound.
    EXPECT_TRUE (parseJson (objectOf (nameOf (names - 1) + "x")).isVoid()) << "one byte more";

    // Forty copies repeat the same names, so they pass only because reused names are counted once.
    std::string copies = "[" + full;
    for (int copy = 1; copy < 40; ++copy)
        copies += "," + full;
    const auto parsedCopies = parseJson (copies + "]");
    ASSERT_TRUE (parsedCopies.isArray());
    ASSERT_EQ (parsedCopies.size(), 40);
    EXPECT_EQ (parsedCopies[39].getDynamicObject()->getProperties().size(), names);
    EXPECT_EQ ((int) parsedCopies[39][juce::Identifier (nameOf (names - 1))], -1);
}

// JUCE's parser took a few liberties; the texts we read (answers of the services, our own settings file) are
// all standard JSON, and now only standard JSON is read.
TEST (ParseJson, ReadsStandardJsonOnly)
{
    for (const auto* text : {
             "{'a':1}",           // single quotes
             "{\"a\":'x'}",       //
             "[1,2,]",            // trailing commas
             "{\"a\":1,}",        //
             "[01]",              // leading zeros
             "[- 1]",             // white space after a minus
             "[.5]",              // no digit before the point
             "[1.]",              // no digit after it
             "[\"\\a\"]",         // an escape JSON does not have
             "[\"tab\there\"]",   // a raw control character in a text
             "[1] // comment",    // comments
             "/* comment */ [1]", //
             "[NaN]",             // names of non-finite numbers
             "[Infinity]",        //
             "[\"\\ud800\"]",     // a lone surrogate
             "{\"\":1}",          // an empty member name, which no juce::Identifier holds
             "[1] [2]",           // two values
         })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (parseJson (text).isVoid());
    }

    // What standard JSON has, read as juce::JSON gives it.
    const auto parsed = parseJson (
        R"({"int":2147483647,"wide":-2147483649,"big":18446744073709551615,"real":-0.5e-3,"yes":true,)"
        R"("no":false,"none":null,"text":"\u6771\u4eac \ud83c\udf27 \"q\" \\ \/","list":[[],{}]})");
    ASSERT_TRUE (parsed.isObject());
    // 2147483647 fits 32 bits and stays an int. -2147483649 needs 64 bits. 18446744073709551615
    // exceeds int64 and becomes a double.
    EXPECT_TRUE (parsed["int"].isInt());
    EXPECT_EQ ((int) parsed["int"], 2147483647);
    EXPECT_TRUE (parsed["wide"].isInt64());
    EXPECT_EQ ((juce::int64) parsed["wide"], -2147483649LL);
    EXPECT_TRUE (parsed["big"].isDouble());
    EXPECT_EQ ((double) parsed["big"], 18446744073709551615.0);
    EXPECT_EQ ((double) parsed["real"], -0.0005);
    EXPECT_TRUE (parsed["yes"].isBool() && (bool) parsed["yes"]);
    EXPECT_TRUE (parsed["no"].isBool() && !(bool) parsed["no"]);
    EXPECT_TRUE (parsed["none"].isVoid());
    EXPECT_EQ (parsed["text"].toString(),
               juce::String::fromUTF8 ("\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8c\xa7 \"q\" \\ /"));
    EXPECT_EQ (parsed["list"].size(), 2);
    EXPECT_TRUE (parsed["list"][0].isArray());
    EXPECT_TRUE (parsed["list"][1].isObject());
}

// Any text gives true, even one with no number at its start, which reads as 0. Only a value beyond
// double range is refused, and then the output keeps its old value.
TEST (LeadingNumber, ReadsTheNumberAtTheStartAndRefusesOnlyOverflow)
{
    const std::string zeros (400, '0');
    struct Case
    {
        std::string text;
        bool read;
        double value;
    };
    const std::vector<Case> cases {
        { "35.68", true, 35.68 },
        { "-1e2", true, -100.0 },
        { "+12.5", true, 12.5 },
        { ".5", true, 0.5 },
        { "1.2.3", true, 1.2 },
        { "12e", true, 12.0 },
        { "12e+", true, 12.0 },
        { "-", true, 0.0 },
        { "e", true, 0.0 },
        { "+-5", true, 0.0 },
        { "", true, 0.0 },
        { "1.7976931348623157e308", true, 1.7976931348623157e308 },
        { "4.9e-324", true, 4.9e-324 },
        { "1e-400", true, 0.0 },
        { "-1e-4294967297", true, 0.0 },
        { "0." + zeros + "1", true, 0.0 },
        { "1" + zeros + "e-100", true, 1e300 },
        { "0." + zeros + "1e400", true, 0.1 },
        { "0e99999999999", true, 0.0 },
        { "1.8e308", false, 0.0 },
        { "1e400", false, 0.0 },
        { "-1e400", false, 0.0 },
        { "1e4294967297", false, 0.0 }, // 10 to JUCE, whose exponent wraps in 32 bits
        { "1e18446744073709551617", false, 0.0 },
        { "1" + zeros, false, 0.0 },
        { "0.001e312", false, 0.0 },
    };

    // Underflow to zero is accepted. Digits and exponent are weighed together: 1 followed by 400
    // zeros with e-100 reads as 1e300, while 0.001e312, which is 1e309, overflows.
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.text.substr (0, 40));
        // -999 shows whether a refused read left the output alone.
        double value = -999.0;
        EXPECT_EQ (leadingNumber (juce::String (row.text), value), row.read);
        EXPECT_EQ (value, row.read ? row.value : -999.0);
    }
}

// JUCE's parser would wrap an integer too long for 64 bits into an arbitrary value.
TEST (ParseJson, IntegersTooLongForSixtyFourBitsKeepTheirMagnitude)
{
    const auto answer = parseJson (R"({"big":99999999999999999999,"negative":-99999999999999999999,)"
                                   R"("inText":"99999999999999999999","small":123456789012345678})");
    double value = 0.0;
    // 99999999999999999999 is read as about 1e20, and saturating it clamps to the integer limits.
    ASSERT_TRUE (readNumber (answer, { "big" }, value));
    EXPECT_DOUBLE_EQ (value, 1.0e20);
    EXPECT_EQ (saturatingInt32 (value), INT32_MAX);
    ASSERT_TRUE (readNumber (answer, { "negative" }, value));
    EXPECT_DOUBLE_EQ (value, -1.0e20);
    EXPECT_EQ (saturatingInt64 (value), INT64_MIN);
    EXPECT_EQ (answer["inText"].toString(), "99999999999999999999") << "texts are left alone";
    // An integer that fits 64 bits is kept exact.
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
        { "{\"lat\":\"1e4294967297\"}", false, 0.0 },
        { "{\"lat\":\"1e400\",\"latitude\":\"1e400\"}", false, 0.0 },
        { "{\"latitude\":\"-1e400\",\"lat\":\"7\"}", true, 7.0 },
        { "{\"lat\":\"NaN\"}", false, 0.0 },
        { "{\"lat\":\"Infinity\"}", false, 0.0 },
        { "{}", false, 0.0 },
    };

    // Spaces around a numeric text are trimmed. A text with letters after the number, such as 12
    // N, is refused, while 1.2.3 reads as 1.2. Booleans, null, arrays and objects are skipped.
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.json);
        double value = -999.0;
        // Keys are tried in the order latitude, then lat. A non-numeric or overflowing latitude
        // falls through to lat, and a numeric latitude wins even when lat also holds one.
        EXPECT_EQ (readNumber (objectFrom (row.json), { "latitude", "lat" }, value), row.found);
        EXPECT_DOUBLE_EQ (value, row.found ? row.expected : -999.0);
    }
}

TEST (ReadNumber, FindsNothingInAnArrayOrVoid)
{
    for (const auto& notAnObject : { parseJson ("[1,2]"), juce::var() })
    {
        double value = 7.0;
        // An array has no keys, not even 0, and void has none, so the output stays 7.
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
        // A number is not turned into text, spaces are kept, and an array value is skipped.
        EXPECT_EQ (readString (objectFrom (row.json), { "city", "region" }), juce::String (row.expected));
    }
    // A top-level array yields an empty string.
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
        // Truncation is toward zero, and NaN gives 0. Values past either end, infinities included,
        // clamp to the limit, and 2147483647.5 truncates to the maximum itself.
        EXPECT_EQ (saturatingInt32 (row.value), row.expected32);
    }

    EXPECT_EQ (saturatingInt64 (1e300), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (saturatingInt64 (-1e300), std::numeric_limits<juce::int64>::min());
    // The 64-bit version clamps the same way and keeps whole digits beyond 32 bits.
    EXPECT_EQ (saturatingInt64 (-12345678901.9), -12345678901LL);
}
} // namespace
