/*
 * Checks mapWeatherToEffects against worked values for chosen observations and influences. It also
 * pins what that mapping builds on: the EffectParams layout that index-based field access depends
 * on, smoothstep's clamping and easing, and blendEffectParams moving frequencies geometrically.
 * The fieldNames table ties each field index to a member name, so cases list expected values by
 * name and failures are reported by name. Each parameterised case checks its listed fields within
 * a tolerance. When asked, it also requires every other field to equal a default EffectParams.
 */
#include "EngineTestSupport.h"
#include "engine/EffectParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <ostream>
#include <string>

namespace
{
// Names of the EffectParams fields in index order; the order has to match the layout that
// FieldsKeepTheirOrderWithTheAmountsLast pins, with the ten weather amounts from cold to night at
// indices 32 to 41.
const char* const fieldNames[EffectParams::numFields] = {
    "lofiAmount",
    "lofiWobbleRate",
    "lofiBits",
    "lofiDownsample",
    "lofiCutoffHz",
    "heatVibratoDepthMs",
    "heatVibratoRateHz",
    "heatVibratoRandom",
    "pressureVibratoDepthMs",
    "pressureVibratoRateHz",
    "pressureVibratoRandom",
    "gustDepth",
    "gustRateHz",
    "gustRandomness",
    "gustShape",
    "thunderAmount",
    "thunderRatePerSec",
    "thunderDrive",
    "thunderAttackMs",
    "echoTimeMs",
    "echoFeedback",
    "echoWet",
    "echoDampingHz",
    "echoModMs",
    "reverbRoom",
    "reverbDamping",
    "reverbWet",
    "stereoWidth",
    "lowShelfDb",
    "highShelfDb",
    "toneLowpassHz",
    "levellerAmount",
    "cold",
    "heat",
    "wind",
    "rain",
    "snow",
    "fog",
    "thunder",
    "cloud",
    "pressure",
    "night",
};

// Linear search of fieldNames; an unknown name records a non-fatal failure and falls back to index
// 0, so the test goes on comparing lofiAmount instead of stopping.
int fieldIndex (const std::string& name)
{
    for (int i = 0; i < EffectParams::numFields; ++i)
        if (name == fieldNames[i])
            return i;
    ADD_FAILURE() << "no field " << name;
    return 0;
}

WeatherObservation fogAlone()
{
    WeatherObservation w;
    w.condition = WeatherObservation::fog;
    return w;
}

// One worked mapping: the observation and influence handed to mapWeatherToEffects, the fields
// whose results were worked out, and whether all remaining fields must equal a default
// EffectParams exactly.
struct MappingCase
{
    const char* name;
    WeatherObservation weather;
    float influence;
    std::map<std::string, float> expected; // field name -> value
    bool othersNeutral;                    // every field not listed keeps its neutral value
};

// GoogleTest calls this to print a parameter in failure messages, so a failing case shows its name
// rather than the raw bytes of the struct.
void PrintTo (const MappingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Tolerance relative to the size of the value, with a floor for values near 0.
float toleranceFor (float expected)
{
    // Worked: an expected 8250 Hz allows 0.165, an expected 0.1 allows 2e-6, and any value smaller
    // than 0.05 in size gets the 1e-6 floor.
    return std::max (1.0e-6f, std::abs (expected) * 2.0e-5f);
}

class Mapping : public testing::TestWithParam<MappingCase>
{
};

TEST_P (Mapping, GivesTheWorkedValues)
{
    const auto& c = GetParam();
    const auto mapped = mapWeatherToEffects (c.weather, c.influence);
    // A default-constructed EffectParams supplies the neutral value of every field.
    const EffectParams neutral;

    for (const auto& [name, value] : c.expected)
    {
        // gustDepth is held to a fixed 5e-7, tighter than the 1e-6 floor, so its small
        // default-weather value of 0.000122 is checked to within about 0.4 percent.
        const float tolerance = name == "gustDepth" ? 5.0e-7f : toleranceFor (value);
        EXPECT_NEAR (mapped.field (fieldIndex (name)), value, tolerance) << name;
    }

    // Cases that list only part of the mapping, such as the storm and fog cases, stop here.
    if (!c.othersNeutral)
        return;

    for (int i = 0; i < EffectParams::numFields; ++i)
    {
        if (c.expected.count (fieldNames[i]) == 0)
        {
            // No tolerance here: an unlisted field must compare equal to its neutral value.
            EXPECT_EQ (mapped.field (i), neutral.field (i)) << fieldNames[i] << " is not neutral";
        }
    }
}

// The pressure vibrato's rate is always written as 0.25 Hz and its random share never, so both appear in
// every mapped set; the amounts are listed whenever they are not 0.
INSTANTIATE_TEST_SUITE_P (
    WorkedValues, Mapping,
    testing::Values (
        MappingCase { "DefaultObservation",
                      WeatherObservation(),
                      1.0f,
                      { { "wind", 0.104f },
                        { "gustDepth", 0.000122f },
                        { "gustRateHz", 2.36f },
                        { "gustRandomness", 0.25f },
                        { "echoDampingHz", 8250.0f },
                        { "echoWet", 0.1f },
                        { "levellerAmount", 0.3728f },
                        { "pressureVibratoRateHz", 0.25f },
                        { "pressureVibratoRandom", 0.25f } },
                      true },
        MappingCase { "InfluenceZeroKeepsOnlyTheRawWind",
                      worstCaseWeather(),
                      0.0f,
                      { { "gustRateHz", 7.0f },
                        { "gustRandomness", 1.0f },
                        { "echoWet", 0.0f },
                        { "echoDampingHz", 14000.0f },
                        { "levellerAmount", 0.0f },
                        { "gustDepth", 0.0f },
                        { "reverbRoom", 0.5f },
                        { "reverbDamping", 0.5f },
                        { "reverbWet", 0.0f },
                        { "pressureVibratoRateHz", 0.25f } },
                      true },
        MappingCase { "ExtremeColdStorm",
                      worstCaseWeather(),
                      1.0f,
                      { { "cold", 1.0f },
                        { "heat", 0.0f },
                        { "wind", 1.0f },
                        { "rain", 1.0f },
                        { "snow", 1.0f },
                        { "fog", 0.0f },
                        { "thunder", 1.0f },
                        { "cloud", 1.0f },
                        { "pressure", 1.0f },
                        { "night", 1.0f },
                        { "lofiAmount", 0.9f },
                        { "lofiBits", 4.0f },
                        { "lofiDownsample", 30.0f },
                        { "lofiCutoffHz", 2200.0f },
                        { "pressureVibratoDepthMs", 40.0f },
                        { "gustDepth", 0.92f },
                        { "gustRateHz", 7.0f },
                        { "gustRandomness", 1.0f },
                        { "thunderAmount", 1.0f },
                        { "echoFeedback", 0.92f },
                        { "echoWet", 0.6f },
                        { "echoDampingHz", 2500.0f },
                        { "echoModMs", 3.0f },
                        { "levellerAmount", 1.0f },
                        { "stereoWidth", 0.1f },
                        { "reverbRoom", 0.93f },
                        { "reverbDamping", 0.15f },
                        { "reverbWet", 0.5f },
                        { "highShelfDb", -6.0f },
                        { "lowShelfDb", 5.0f },
                        { "toneLowpassHz", 20000.0f } },
                      false },
        MappingCase { "FogAlone",
                      fogAlone(),
                      1.0f,
                      { { "fog", 1.0f },
                        { "reverbRoom", 0.35f },
                        { "reverbDamping", 0.7f },
                        { "reverbWet", 0.4f },
                        { "toneLowpassHz", 2500.0f } },
                      false },
        // fog = influence here, so the influence sets fog + snow right at the reverb's threshold.
        MappingCase { "FogAndSnowAtTheThresholdLeaveTheReverbNeutral",
                      fogAlone(),
                      0.0001f,
                      { { "reverbRoom", 0.5f }, { "reverbDamping", 0.5f }, { "reverbWet", 0.0f } },
                      false },
        MappingCase {
            "FogAndSnowJustAboveTheThresholdShapeTheReverb",
            fogAlone(),
            0.00011f,
            { { "reverbRoom", 0.35f }, { "reverbDamping", 0.7f }, { "reverbWet", 0.4f * 0.00011f } },
            false }),
    [] (const testing::TestParamInfo<MappingCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (EffectParamsLayout, FieldsKeepTheirOrderWithTheAmountsLast)
{
    // The offsets fix the positions that field (i) relies on: floats packed one after another,
    // echoDampingHz at index 22, levellerAmount at 31 and the amounts array directly after it at
    // 32.
    EXPECT_EQ (offsetof (EffectParams, lofiAmount), 0u);
    EXPECT_EQ (offsetof (EffectParams, echoDampingHz), 22 * sizeof (float));
    EXPECT_EQ (offsetof (EffectParams, levellerAmount), 31 * sizeof (float));
    EXPECT_EQ (offsetof (EffectParams, amounts), 32 * sizeof (float));

    // Writing each index through field (i) and reading back by member name confirms the
    // index-to-member mapping, e.g. index 4 lands in lofiCutoffHz and index 41 in amounts[night].
    EffectParams p;
    for (int i = 0; i < EffectParams::numFields; ++i)
        p.field (i) = (float) i;
    EXPECT_EQ (p.lofiCutoffHz, 4.0f);
    EXPECT_EQ (p.toneLowpassHz, 30.0f);
    EXPECT_EQ (p.amounts[0], 32.0f);
    EXPECT_EQ (p.amounts[EffectParams::night], 41.0f);
}

TEST (Smoothstep, ClampsAndEases)
{
    // The expected values fit 3x² − 2x³ after clamping x to [0, 1]: at 0.2 that is 0.12 − 0.016 =
    // 0.104, while −1 and 3 clamp to 0 and 1.
    const std::pair<float, float> cases[] = {
        { -1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.2f, 0.104f }, { 0.5f, 0.5f }, { 1.0f, 1.0f }, { 3.0f, 1.0f },
    };
    for (const auto& [x, expected] : cases)
        EXPECT_NEAR (smoothstep (x), expected, 1.0e-7f) << x;
}

TEST (BlendEffectParams, MovesFrequenciesGeometricallyAndTheRestLinearly)
{
    EffectParams a;
    EffectParams b;
    a.lofiCutoffHz = 20000.0f;
    b.lofiCutoffHz = 2200.0f;
    a.echoDampingHz = 14000.0f;
    b.echoDampingHz = 2500.0f;
    a.toneLowpassHz = 20000.0f;
    b.toneLowpassHz = 2500.0f;
    a.reverbWet = 0.0f;
    b.reverbWet = 0.5f;
    a.amounts[EffectParams::cold] = 0.0f;
    b.amounts[EffectParams::cold] = 1.0f;

    // Cutoffs halfway between 20000 and 2200 Hz meet at the geometric mean, sqrt (20000 × 2200) ≈
    // 6633.25 Hz, while reverbWet and the cold amount move linearly to 0.25 and 0.5.
    const auto half = blendEffectParams (a, b, 0.5f);
    EXPECT_NEAR (half.lofiCutoffHz, 6633.25f, 0.05f); // not the arithmetic 11100
    EXPECT_NEAR (half.echoDampingHz, std::sqrt (14000.0f * 2500.0f), 0.05f);
    EXPECT_NEAR (half.toneLowpassHz, std::sqrt (20000.0f * 2500.0f), 0.05f);
    EXPECT_FLOAT_EQ (half.reverbWet, 0.25f);
    EXPECT_FLOAT_EQ (half.amounts[EffectParams::cold], 0.5f);

    const auto start = blendEffectParams (a, b, 0.0f);
    const auto end = blendEffectParams (a, b, 1.0f);
    // At t = 0 every field must be exactly a's; at t = 1 each field need only be within
    // toleranceFor of b's.
    for (int i = 0; i < EffectParams::numFields; ++i)
    {
        EXPECT_EQ (start.field (i), a.field (i)) << fieldNames[i];
        EXPECT_NEAR (end.field (i), b.field (i), toleranceFor (b.field (i))) << fieldNames[i];
    }
}

TEST (MapWeatherToEffects, EveryMappedFrequencyStaysAboveZeroSoTheGeometricBlendIsSafe)
{
    // Each of the nine observation and influence pairs must keep the three frequency fields at or
    // above 1 Hz under the lowest values the worked cases reach (2200 Hz for lofiCutoffHz, 2500 Hz
    // for the other two), since a geometric blend needs both ends above zero.
    for (const float influence : { 0.0f, 0.5f, 1.0f })
    {
        for (const auto& weather : { WeatherObservation(), worstCaseWeather(), fogAlone() })
        {
            const auto p = mapWeatherToEffects (weather, influence);
            EXPECT_GE (p.lofiCutoffHz, 2199.0f);
            EXPECT_GE (p.echoDampingHz, 2499.0f);
            EXPECT_GE (p.toneLowpassHz, 2499.0f);
        }
    }
}
} // namespace
