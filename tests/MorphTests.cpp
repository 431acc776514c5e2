/*
 * Tests how WeatherMorph turns a stream of weather observations into effect parameters that fade
 * over 15 seconds of processed time. As the tests drive it, process takes an observation, an
 * influence and a block length in seconds. The morph keeps a bank of weighted slots, with weights
 * summing to 1 and at most kMorphSlots of them, plus a target and a progress. Its output blends
 * the bank's mapped parameters toward the target's by smoothstep (progress). A change past the
 * threshold folds what is playing into the bank and restarts progress at 0, and a finished fade
 * collapses the bank to the target.
 */
#include "EngineTestSupport.h"
#include "engine/WeatherMorph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

namespace
{
WeatherObservation coldNight()
{
    WeatherObservation w;
    w.temperature = 2.0f;
    w.isDay = false;
    w.cloudCover = 90.0f;
    return w;
}

WeatherObservation rainyFog()
{
    WeatherObservation w;
    w.precipitation = 6.0f;
    w.humidity = 95.0f;
    w.condition = WeatherObservation::fog;
    return w;
}

// A default observation apart from temperature, so fades can be started between observations that
// differ in one field.
WeatherObservation withTemperature (float t)
{
    WeatherObservation w;
    w.temperature = t;
    return w;
}

// The tolerance is relativeTolerance times the expected value's size, floored at 1, so the default
// 0 demands exact equality while 1e-5 allows 0.14 on a 14000 Hz field and 1e-5 on a 0.3 amount.
void expectSameParams (const EffectParams& actual, const EffectParams& expected,
                       float relativeTolerance = 0.0f)
{
    for (int i = 0; i < EffectParams::numFields; ++i)
    {
        const float tolerance = relativeTolerance * std::max (1.0f, std::abs (expected.field (i)));
        EXPECT_NEAR (actual.field (i), expected.field (i), tolerance) << "field " << i;
    }
}

float weightSum (const WeatherMorph& morph)
{
    float sum = 0.0f;
    // Only the first slotCount slots are counted; entries past it are ignored.
    for (int i = 0; i < morph.slotCount; ++i)
        sum += morph.slots[(size_t) i].weight;
    return sum;
}

// A morph that has been playing the given weather long enough to be at rest.
WeatherMorph settledOn (const WeatherObservation& weather)
{
    WeatherMorph morph;
    // A fresh morph takes its first observation at once with no fade, so one block of any length
    // leaves it at rest on that weather.
    morph.process (weather, 1.0f, 0.01);
    return morph;
}

TEST (WeatherMorph, FirstBlockPlaysTheWeatherAtOnce)
{
    WeatherMorph morph;
    EXPECT_EQ (morph.slotCount, 0);

    expectSameParams (morph.process (coldNight(), 0.8f, 0.01), mapWeatherToEffects (coldNight(), 0.8f));
    EXPECT_EQ (morph.slotCount, 1);
    EXPECT_EQ (morph.progress, 1.0f);
    EXPECT_EQ (morph.target, coldNight());

    // A restart (as after preparation) takes the new weather without fading from the old one.
    morph.process (rainyFog(), 0.8f, 0.01);
    // Clearing started makes the next block behave like the first: the bank is replaced by the new
    // weather with no fade from rainyFog.
    morph.started = false;
    expectSameParams (morph.process (withTemperature (30.0f), 0.8f, 0.01),
                      mapWeatherToEffects (withTemperature (30.0f), 0.8f));
    EXPECT_EQ (morph.slotCount, 1);
    EXPECT_EQ (morph.slots[0].observation, withTemperature (30.0f));
}

// Each field is compared against the target from a base of 0, where 0.001f and 0.0011f are exact differences.
struct ThresholdCase
{
    const char* field;
    // Writes the given value into the named field of an observation.
    std::function<void (WeatherObservation&, float)> set;
};

TEST (WeatherMorph, ChangesOfMoreThanOneThousandthCountAsNewWeather)
{
    const ThresholdCase cases[] = {
        { "temperature", [] (WeatherObservation& w, float v) { w.temperature = v; } },
        { "precipitation", [] (WeatherObservation& w, float v) { w.precipitation = v; } },
        { "snowfall", [] (WeatherObservation& w, float v) { w.snowfall = v; } },
        { "wind", [] (WeatherObservation& w, float v) { w.wind = v; } },
        { "gust", [] (WeatherObservation& w, float v) { w.gust = v; } },
        { "humidity", [] (WeatherObservation& w, float v) { w.humidity = v; } },
        { "cloudCover", [] (WeatherObservation& w, float v) { w.cloudCover = v; } },
        { "pressure", [] (WeatherObservation& w, float v) { w.pressure = v; } },
    };

    for (const auto& c : cases)
    {
        // Per field, a move of exactly 0.001 from 0 must not count as new weather and 0.0011 must;
        // a change shows as a restarted fade (progress below 1) and a target equal to the moved
        // observation.
        for (const auto& [delta, isChange] : { std::pair { 0.001f, false }, std::pair { 0.0011f, true } })
        {
            WeatherObservation base;
            c.set (base, 0.0f);
            WeatherObservation moved = base;
            c.set (moved, delta);

            auto morph = settledOn (base);
            morph.process (moved, 1.0f, 0.01);
            EXPECT_EQ (morph.progress < 1.0f, isChange) << c.field << " moved by " << delta;
            EXPECT_EQ (morph.target == moved, isChange) << c.field << " moved by " << delta;
        }
    }

    // Day or night and the condition are not measured by size: flipping either alone counts as new
    // weather.
    WeatherObservation night;
    night.isDay = false;
    WeatherObservation fog;
    fog.condition = WeatherObservation::fog;
    EXPECT_TRUE (isNewWeather (night, WeatherObservation()));
    EXPECT_TRUE (isNewWeather (fog, WeatherObservation()));
}

TEST (WeatherMorph, ChangesAreJudgedAgainstTheTargetNotThePreviousBlock)
{
    // 20.0008 differs from the target 20 by 0.0008, under the threshold; 20.0016 differs from that
    // unchanged target by 0.0016, so the second block starts a fade although it moved only 0.0008
    // from the first.
    auto morph = settledOn (withTemperature (20.0f));
    // Creeping by less than the threshold per block never starts a fade; the total is what counts.
    morph.process (withTemperature (20.0008f), 1.0f, 0.01);
    EXPECT_EQ (morph.progress, 1.0f);
    morph.process (withTemperature (20.0016f), 1.0f, 0.01);
    EXPECT_LT (morph.progress, 1.0f);
}

TEST (WeatherMorph, ZeroLengthBlockRetargetsWithoutAdvancing)
{
    auto morph = settledOn (coldNight());
    const auto before = mapWeatherToEffects (coldNight(), 1.0f);

    // With zero seconds the new target is taken but progress stays 0, and since smoothstep (0) is
    // 0 the output is exactly the old weather's mapping.
    expectSameParams (morph.process (rainyFog(), 1.0f, 0.0), before);
    EXPECT_EQ (morph.progress, 0.0f);
    EXPECT_EQ (morph.target, rainyFog());

    // The same target again is no change, so the fade is not restarted and still has not moved.
    expectSameParams (morph.process (rainyFog(), 1.0f, 0.0), before);
    EXPECT_EQ (morph.progress, 0.0f);
}

TEST (WeatherMorph, ChangeAtRestLeavesOnlyTheOldTarget)
{
    auto morph = settledOn (coldNight());
    morph.process (rainyFog(), 1.0f, 0.0);

    // At rest the old target coldNight becomes the only slot with weight 1, while rainyFog is held
    // only as the target.
    ASSERT_EQ (morph.slotCount, 1);
    EXPECT_EQ (morph.slots[0].observation, coldNight());
    EXPECT_EQ (morph.slots[0].weight, 1.0f);
}

TEST (WeatherMorph, FadeEndsAfterFifteenSecondsOfAudioInAnyBlockSize)
{
    constexpr double rate = 44100.0;
    // 15 s at 44100 Hz; the slack below is 661 samples, 15 ms either side of the end.
    constexpr int fifteenSeconds = 661500;

    for (const int blockSize : { 32, 441, 512, 1300, 4096 })
    {
        auto morph = settledOn (coldNight());
        morph.process (rainyFog(), 1.0f, 0.0);

        // Single-precision accumulation may leave the fade a hair short of or past the nominal length.
        const int slack = fifteenSeconds / 1000;
        int done = 0;
        // Advances in whole blocks to just short of 15 s minus the slack; sizes such as 1300 that
        // do not divide 661500 stop at different points, and the bank stays at one slot
        // throughout.
        while (done + blockSize <= fifteenSeconds - slack)
        {
            morph.process (rainyFog(), 1.0f, blockSize / rate);
            done += blockSize;
        }
        EXPECT_LT (morph.progress, 1.0f) << "block size " << blockSize;
        EXPECT_EQ (morph.slotCount, 1);

        while (done < fifteenSeconds + slack)
        {
            morph.process (rainyFog(), 1.0f, blockSize / rate);
            done += blockSize;
        }
        // Past the end, progress is exactly 1 and the bank has collapsed to the target alone, so
        // the next output is exactly rainyFog's mapping.
        EXPECT_EQ (morph.progress, 1.0f) << "block size " << blockSize;
        ASSERT_EQ (morph.slotCount, 1);
        EXPECT_EQ (morph.slots[0].observation, rainyFog());
        EXPECT_EQ (morph.slots[0].weight, 1.0f);
        expectSameParams (morph.process (rainyFog(), 1.0f, blockSize / rate),
                          mapWeatherToEffects (rainyFog(), 1.0f));
    }
}

TEST (WeatherMorph, HalfWayThroughAFadeTheOutputIsHalfWayInShape)
{
    auto morph = settledOn (coldNight());
    morph.process (rainyFog(), 1.0f, 0.0);
    // 7.5 s is half of the 15 s fade, so progress lands exactly on 0.5, and with one slot in the
    // bank the output must match the two-weather blend at smoothstep (0.5) with no tolerance.
    const auto halfWay = morph.process (rainyFog(), 1.0f, 7.5);

    EXPECT_EQ (morph.progress, 0.5f);
    expectSameParams (halfWay, blendEffectParams (mapWeatherToEffects (coldNight(), 1.0f),
                                                  mapWeatherToEffects (rainyFog(), 1.0f), smoothstep (0.5f)));
}

TEST (WeatherMorph, ChangeMidFadeContinuesFromWhatWasPlaying)
{
    auto morph = settledOn (coldNight());
    morph.process (rainyFog(), 1.0f, 0.0);

    // Two changes in a row mid-fade, so that the second one blends a bank of more than one slot.
    for (const auto& next : { withTemperature (33.0f), coldNight() })
    {
        // Plays the current target for 4 s, progress 4/15 ≈ 0.27, and keeps that output to compare
        // with the block right after the change.
        const auto playing = morph.process (morph.target, 1.0f, 4.0);
        ASSERT_LT (morph.progress, 1.0f);

        const auto afterChange = morph.process (next, 1.0f, 0.0);
        EXPECT_EQ (morph.target, next); // returning to an earlier weather is a new fade too
        EXPECT_EQ (morph.progress, 0.0f);
        // Retargeting in a zero-length block must not jump: the output stays within 1e-5 relative
        // of what was playing.
        expectSameParams (afterChange, playing, 1.0e-5f);
        EXPECT_NEAR (weightSum (morph), 1.0f, 1.0e-6f);
    }
    // The slots now hold coldNight, rainyFog and withTemperature (33); coldNight as the target
    // again does not merge with its old slot.
    EXPECT_EQ (morph.slotCount, 3);
}

TEST (WeatherMorph, InfluenceActsOnEverySlotAtOnce)
{
    auto morph = settledOn (coldNight());
    morph.process (rainyFog(), 1.0f, 0.0);
    morph.process (rainyFog(), 1.0f, 5.0);

    // Influence applies to every slot's mapping in the block it is given, so an influence of 0
    // zeroes every amount even mid-fade with two slots.
    const auto silent = morph.process (rainyFog(), 0.0f, 0.0);
    for (const float amount : silent.amounts)
        EXPECT_EQ (amount, 0.0f);
}

TEST (WeatherMorph, BankNeverHoldsMoreThanEightSlotsAndStaysNormalised)
{
    auto morph = settledOn (withTemperature (0.0f));

    // Forty changes, each after 0.3 to 1.1 s of a 15 s fade, so every change lands mid-fade and
    // adds the old target to the bank until it is full.
    for (int change = 1; change <= 40; ++change)
    {
        // Short, uneven steps keep several old targets audible at once.
        morph.process (withTemperature ((float) change), 1.0f, 0.0);
        morph.process (withTemperature ((float) change), 1.0f, 0.3 + 0.2 * (change % 5));

        ASSERT_GE (morph.slotCount, 1);
        ASSERT_LE (morph.slotCount, kMorphSlots);
        EXPECT_NEAR (weightSum (morph), 1.0f, 1.0e-5f) << "after change " << change;
        for (int i = 0; i < morph.slotCount; ++i)
            EXPECT_GT (morph.slots[(size_t) i].weight, 0.0001f);
    }
    EXPECT_EQ (morph.slotCount, kMorphSlots);
}

// A full bank with known weights, in the middle of a fade toward the given progress.
WeatherMorph fullBank (const std::array<float, kMorphSlots>& weights, float progress)
{
    WeatherMorph morph;
    // The state is built directly instead of through process; started must be set or the next
    // block would count as the first and replace the bank.
    morph.started = true;
    morph.slotCount = kMorphSlots;
    for (int i = 0; i < kMorphSlots; ++i)
        morph.slots[(size_t) i] = { withTemperature ((float) i), weights[(size_t) i] };
    morph.target = withTemperature (100.0f);
    morph.progress = progress;
    return morph;
}

TEST (WeatherMorph, FullBankKeepsTheOldTargetOnlyWhenItOutweighsTheLightestSlot)
{
    // The weights sum to 1, and the two lightest, 0.05 each, sit at indices 3 and 5.
    const std::array<float, kMorphSlots> weights { 0.15f, 0.15f, 0.15f, 0.05f, 0.15f, 0.05f, 0.15f, 0.15f };

    {
        // smoothstep (0.1) = 0.028: lighter than every scaled slot, so the old target is dropped.
        auto morph = fullBank (weights, 0.1f);
        // Existing weights are scaled by 1 − 0.028, and the lightest becomes 0.05 × 0.972 ≈
        // 0.0486, still above 0.028, so the bank is kept and renormalising restores the original
        // weights.
        morph.process (withTemperature (50.0f), 1.0f, 0.0);

        ASSERT_EQ (morph.slotCount, kMorphSlots);
        for (int i = 0; i < kMorphSlots; ++i)
        {
            EXPECT_EQ (morph.slots[(size_t) i].observation, withTemperature ((float) i));
            EXPECT_NEAR (morph.slots[(size_t) i].weight, weights[(size_t) i], 1.0e-6f);
        }
    }
    {
        // smoothstep (0.5) = 0.5 outweighs the lightest slot; of the two lightest, the first is replaced.
        auto morph = fullBank (weights, 0.5f);
        morph.process (withTemperature (50.0f), 1.0f, 0.0);

        ASSERT_EQ (morph.slotCount, kMorphSlots);
        EXPECT_EQ (morph.slots[3].observation, withTemperature (100.0f));
        EXPECT_EQ (morph.slots[5].observation, withTemperature (5.0f));

        // Slots are scaled by 1 − 0.5; removing slot 3 leaves 0.95 × 0.5 = 0.475, and the old
        // target's 0.5 brings the total to 0.975, putting slot 3 at about 0.513 and slot 0 at
        // 0.075 / 0.975 ≈ 0.077.
        const float total = (1.0f - 0.05f - 0.05f) * 0.5f + 0.05f * 0.5f + 0.5f;
        EXPECT_NEAR (morph.slots[3].weight, 0.5f / total, 1.0e-6f);
        EXPECT_NEAR (morph.slots[0].weight, 0.15f * 0.5f / total, 1.0e-6f);
        EXPECT_NEAR (weightSum (morph), 1.0f, 1.0e-6f);
    }
}

TEST (WeatherMorph, CompactionDropsSlotsThatFadedBelowTheFloor)
{
    WeatherMorph morph;
    morph.started = true;
    morph.slotCount = 3;
    morph.slots[0] = { withTemperature (1.0f), 0.00005f };
    morph.slots[1] = { withTemperature (2.0f), 0.5f };
    morph.slots[2] = { withTemperature (3.0f), 0.49995f };
    morph.target = withTemperature (4.0f);
    morph.progress = 0.0f; // the old target has reached nothing and is not kept

    // Slot 0's 0.00005 is under the floor and is dropped; the remaining 0.5 and 0.49995 keep their
    // order, move down and are renormalised from 0.99995 to a sum of 1.
    morph.process (withTemperature (5.0f), 1.0f, 0.0);

    ASSERT_EQ (morph.slotCount, 2);
    EXPECT_EQ (morph.slots[0].observation, withTemperature (2.0f));
    EXPECT_EQ (morph.slots[1].observation, withTemperature (3.0f));
    EXPECT_NEAR (weightSum (morph), 1.0f, 1.0e-6f);
}
} // namespace
