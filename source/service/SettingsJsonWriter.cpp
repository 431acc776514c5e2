/*
 * Turns a juce::var tree into indented JSON text in UTF-8, with CR LF line ends. appendValue picks
 * the writer for each value's type, and appendArray and appendObject call back into it one indent
 * level deeper. Doubles go through formatJsonDouble, which chooses fixed or scientific form and
 * the decimal places as juce::var does, then lets shortenNumberText cut padding zeros. Non-finite
 * numbers and values with no JSON form become null, and a broken character becomes U+FFFD rather
 * than bytes that are not UTF-8.
 */
#include "service/SettingsJsonWriter.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace
{
constexpr const char* lineEnd = "\r\n";
constexpr int indentSize = 2;
// decimalPlacesFor asks for up to 20 places below 1.0; every request is cut to this, so 0.05 gets
// 15, not 17.
constexpr int maxDecimalPlaces = 15;

//==============================================================================
// Numbers are written the way juce::var turns a double into text, so that the file looks as JUCE would
// have written it; only the decimal places are capped.
std::string plainDouble (double value, int decimalPlaces, bool scientific)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic()); // a host's global locale must not turn the point into a comma
    stream.setf (scientific ? std::ios_base::scientific : std::ios_base::fixed);
    // In both forms the precision counts digits after the point: 1500000.0 with 15 places in
    // scientific form gives "1.500000000000000e+06".
    stream.precision (decimalPlaces);
    stream << value;
    return stream.str();
}

// Drops the trailing zeros of the fraction (keeping one digit after the point) and the plus sign and
// leading zeros of an exponent, or the whole exponent when it is zero: "1.500000e+06" becomes "1.5e6".
std::string shortenNumberText (const std::string& text)
{
    const auto end = text.size();
    auto trimStart = end, trimEnd = end;
    auto exponentTrimStart = end, exponentTrimEnd = end;
    char current = '\0';

    // Walks back from the last character and stops before the first, which is a sign or a digit.
    // trimStart..trimEnd marks the fraction's zeros to drop, and
    // exponentTrimStart..exponentTrimEnd the exponent's plus sign and leading zeros.
    for (auto i = end; i-- > 1;)
    {
        current = text[i];

        // A zero joins the run only when it sits right before it, so the run grows leftwards from
        // the end of the fraction.
        if (current == '0' && i + 1 == trimStart)
        {
            --trimStart;
        }
        else if (current == '.')
        {
            // A fraction of nothing but zeros gets one back: "2.000" becomes "2.0", not "2.".
            if (trimStart == i + 1 && trimStart != end && text[trimStart] == '0')
                ++trimStart;

            break;
        }
        else if (current == 'e' || current == 'E')
        {
            auto next = i + 1;

            if (next != end)
            {
                if (text[next] == '-')
                    ++next;

                exponentTrimStart = next;

                if (next != end && text[next] == '+')
                    ++next;

                exponentTrimEnd = next;
            }

            // On "e+06" the run covers "+0" and stops at the 6.
            while (next != end && text[next++] == '0')
                exponentTrimEnd = next;

            // An exponent of only zeros, as in "e+00", is cut whole, from the 'e' on.
            if (exponentTrimEnd == end)
                exponentTrimStart = i;

            // The fraction's zeros end at the 'e', so their run starts again there.
            trimStart = i;
            trimEnd = trimStart;
        }
    }

    // With no point found, the fraction is left as it is; text with nothing to cut comes back
    // unchanged.
    if (!((trimStart != trimEnd && current == '.') || exponentTrimStart != exponentTrimEnd))
        return text;

    const auto piece = [&text] (size_t from, size_t to) { return text.substr (from, to - from); };

    if (trimStart == trimEnd)
        return piece (0, exponentTrimStart) + piece (exponentTrimEnd, end);

    if (exponentTrimStart == exponentTrimEnd)
        return piece (0, trimStart) + piece (trimEnd, end);

    // When the fraction's zeros reach right up to the exponent's cut, the two cuts become one.
    if (trimEnd == exponentTrimStart)
        return piece (0, trimStart) + piece (exponentTrimEnd, end);

    return piece (0, trimStart) + piece (trimEnd, exponentTrimStart) + piece (exponentTrimEnd, end);
}

// JUCE's choice of precision: enough decimal places for about 16 significant digits.
int decimalPlacesFor (double magnitude)
{
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-1)
            return 16;
        if (magnitude >= 1.0e-2)
            return 17;
        if (magnitude >= 1.0e-3)
            return 18;
        if (magnitude >= 1.0e-4)
            return 19;
        return 20;
    }

    if (magnitude < 1.0e1)
        return 15;
    if (magnitude < 1.0e2)
        return 14;
    if (magnitude < 1.0e3)
        return 13;
    if (magnitude < 1.0e4)
        return 12;
    if (magnitude < 1.0e5)
        return 11;
    return 10;
}

//==============================================================================
void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    const auto code = (uint32_t) c;

    if (code < 0x80)
    {
        out += (char) code;
    }
    else if (code < 0x800)
    {
        out += (char) (0xc0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xe0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3f));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
}

void appendHexEscape (std::string& out, uint32_t code)
{
    static constexpr const char* digits = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(code >> shift) & 0xf];
}

void appendString (std::string& out, const juce::String& text)
{
    out += '"';

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;

            default:
            {
                const auto code = (uint32_t) c;
                // DEL is escaped as well; codes above 0x10ffff and lone surrogate halves are not
                // scalar values.
                const bool isControl = code < 0x20 || code == 0x7f;
                const bool isScalarValue = code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);

                if (isControl)
                    appendHexEscape (out, code);
                else if (isScalarValue)
                    appendUtf8 (out, c);
                else
                    appendUtf8 (out, 0xfffd); // a broken character must not make the whole file invalid UTF-8
                break;
            }
        }
    }

    out += '"';
}

void appendSpaces (std::string& out, int count)
{
    out.append ((size_t) count, ' ');
}

// Declared ahead because arrays and objects call back into it.
void appendValue (std::string& out, const juce::var& value, int indent);

void appendArray (std::string& out, const juce::Array<juce::var>& array, int indent)
{
    out += '[';

    // An empty array stays "[]" on one line. Otherwise each element gets its own line, one level
    // deeper than the bracket, and a comma follows every element but the last.
    if (!array.isEmpty())
    {
        out += lineEnd;

        for (int i = 0; i < array.size(); ++i)
        {
            appendSpaces (out, indent + indentSize);
            appendValue (out, array.getReference (i), indent + indentSize);
            out += i < array.size() - 1 ? "," : "";
            out += lineEnd;
        }

        appendSpaces (out, indent);
    }

    out += ']';
}

void appendObject (std::string& out, juce::DynamicObject& object, int indent)
{
    const auto& properties = object.getProperties();

    out += '{';
    out += lineEnd;

    // Properties come out in the order the object holds them, so the order of the setProperty
    // calls sets the order in the file.
    for (int i = 0; i < properties.size(); ++i)
    {
        appendSpaces (out, indent + indentSize);
        appendString (out, properties.getName (i).toString());
        out += ": ";
        appendValue (out, properties.getValueAt (i), indent + indentSize);
        out += i < properties.size() - 1 ? "," : "";
        out += lineEnd;
    }

    appendSpaces (out, indent);
    out += '}';
}

void appendValue (std::string& out, const juce::var& value, int indent)
{
    if (value.isString())
        appendString (out, value.toString());
    else if (value.isBool())
        out += (bool) value ? "true" : "false";
    else if (value.isInt())
        out += std::to_string ((int) value);
    else if (value.isInt64())
        out += std::to_string ((juce::int64) value);
    else if (value.isDouble())
        out += formatJsonDouble ((double) value);
    else if (const auto* array = value.getArray())
        appendArray (out, *array, indent);
    else if (auto* object = value.getDynamicObject())
        appendObject (out, *object, indent);
    else
        out += "null"; // void, undefined, methods and binary data have no JSON form
}
} // namespace

std::string formatJsonDouble (double value)
{
    // NaN and the infinities have no JSON number form.
    if (!std::isfinite (value))
        return "null";

    const auto magnitude = std::abs (value);

    // Sixteen significant digits round the largest doubles up past the largest double, a number that no
    // reader takes back and that would cost the whole file: those are written as the largest such number
    // below it.
    constexpr double largestWritable = 1.797693134862315e308;
    if (magnitude > largestWritable)
        return shortenNumberText (
            plainDouble (std::copysign (largestWritable, value), maxDecimalPlaces, true));

    // Zero takes this path as well: "0.000000000000000e+00" shortens to "0.0".
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortenNumberText (plainDouble (value, maxDecimalPlaces, true));

    // Whole numbers keep one decimal place, so 42 gives "42.0". Below 1e6 the cast to int stays in
    // range.
    if ((double) (int) value == value)
        return plainDouble (value, 1, false);

    // For 3.25, 15 places give "3.250000000000000", which shortens to "3.25".
    const auto places = std::min (decimalPlacesFor (magnitude), maxDecimalPlaces);
    return shortenNumberText (plainDouble (value, places, false));
}

std::string formatJsonUtf8 (const juce::var& value)
{
    // No line end follows the root's closing bracket.
    std::string out;
    appendValue (out, value, 0);
    return out;
}
