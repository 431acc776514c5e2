/*
 * Tests the animation state of WeatherPanel by driving it with a stepped clock instead of its 33
 * ms timer. SteppedPanel stops the timer and passes advanceTo or tick a counter it advances
 * itself, so every step length is exact. The tests cover the starting values, the clamped step
 * length, and how the weather amounts, meters and loading overlay ease exponentially toward
 * targets taken from a WeatherObservation, including the jump on first data. They also cover how
 * many particles move and how they wrap, the lightning schedule and bolt shape, holding still
 * while hidden, and the header's click area and cursor. Two panels given the same steps are
 * expected to reach identical states.
 */
#include "editor/WeatherPanel.h"
#include "support/MouseEvents.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// A panel driven by a stepped clock instead of its timer.
struct SteppedPanel
{
    // Stopping the timer keeps real time out of the tests, and setting lastTickMs to the stepped
    // counter makes the first step measure from now rather than from the panel's own start time.
    SteppedPanel()
    {
        panel.stopTimer();
        panel.lastTickMs = now;
    }

    // Each step moves the counter on by ms and passes the new value to advanceTo, which measures
    // the step from lastTickMs.
    void step (double ms) { panel.advanceTo (now += ms); }

    // A tick of the timer, which knows whether the scene is on the screen.
    void tick (double ms, bool onScreen) { panel.tick (now += ms, onScreen); }

    // Runs whole steps until at least the given time has passed; the small tolerance stops a sum
    // that lands exactly on the total from taking one step more, so run (0.3, 100.0) makes three
    // steps and run (1.0) makes 31 steps of 33 ms, 1.023 s in all.
    void run (double seconds, double tickMs = 33.0)
    {
        for (auto elapsed = 0.0; elapsed < seconds * 1000.0 - 1.0e-6; elapsed += tickMs)
            step (tickMs);
    }

    // Sets the observation with dataState 2 and firstUpdate set, so the next step makes every
    // amount take its target at once, as FirstDataMakesEveryAmountTakeItsTargetAtOnce checks.
    void show (const WeatherObservation& observation)
    {
        panel.observation = observation;
        panel.dataState = 2;
        panel.firstUpdate = true;
    }

    WeatherPanel panel;
    double now = 1000.0;
};

// Exact easing over dt seconds: the gap to the target shrinks by the factor exp (-rate * dt); from
// 0 toward 1 at rate 1.5 over 0.05 s it gives about 0.0723.
float expectedApproach (float from, float target, float rate, float dt)
{
    return from + (target - from) * (1.0f - std::exp (-rate * dt));
}

WeatherObservation stormObservation()
{
    WeatherObservation o;
    o.condition = WeatherObservation::thunderstorm;
    return o;
}
} // namespace

TEST (WeatherPanelAnimation, StartsWithTheDocumentedStateAndItsTimerRunningAt33Ms)
{
    WeatherPanel panel;

    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), 33);
    EXPECT_EQ (panel.observation, WeatherObservation {});
    EXPECT_EQ (panel.dataState, 0);
    EXPECT_FALSE (panel.firstUpdate);
    EXPECT_EQ (panel.loading, 1.0f);
    EXPECT_EQ (panel.strikeCountdown, 2.0f);
    EXPECT_EQ (panel.sinceStrike, 10.0f);
    EXPECT_TRUE (panel.bolt.empty());
    EXPECT_EQ (panel.onHeaderClick, nullptr);
    for (auto amount : { panel.cloud, panel.rain, panel.snow, panel.wind, panel.fog, panel.storm, panel.night,
                         panel.cold, panel.heat, panel.time, panel.flash })
        EXPECT_EQ (amount, 0.0f);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (panel.meterValues[i] + panel.meterTargets[i], 0.0f);
}

TEST (WeatherPanelAnimation, ParticlesAreSeededInTheFixedDrawOrderSoEveryInstanceStartsAlike)
{
    const WeatherPanel a, b;

    // Rain takes four draws per drop, snow five per flake, stars three, all from one generator seeded 2024.
    juce::Random seeder (2024);
    // 220 drops × 4 + 150 flakes × 5 + 40 stars × 3 = 1750 draws, so the flakes start at index 880
    // and the stars at 880 + 750 = 1630.
    std::vector<float> draws (220 * 4 + 150 * 5 + 40 * 3);
    for (auto& r : draws)
        r = seeder.nextFloat();

    const auto& lastDrop = a.rainDrops[219];
    EXPECT_EQ (lastDrop.x, draws[219 * 4]);
    EXPECT_EQ (lastDrop.y, draws[219 * 4 + 1]);
    EXPECT_FLOAT_EQ (lastDrop.speed, 0.9f + 0.9f * draws[219 * 4 + 2]);
    EXPECT_FLOAT_EQ (lastDrop.length, 0.04f + 0.05f * draws[219 * 4 + 3]);

    const auto& firstFlake = a.snowFlakes[0];
    EXPECT_EQ (firstFlake.x, draws[880]);
    EXPECT_FLOAT_EQ (firstFlake.fallSpeed, 0.05f + 0.07f * draws[882]);
    EXPECT_FLOAT_EQ (firstFlake.size, 1.6f + 2.6f * draws[883]);
    EXPECT_FLOAT_EQ (firstFlake.phase, 6.28f * draws[884]);

    const auto& lastStar = a.stars[39];
    EXPECT_EQ (lastStar.x, draws[1630 + 39 * 3]);
    EXPECT_FLOAT_EQ (lastStar.y, 0.6f * draws[1630 + 39 * 3 + 1]);
    EXPECT_FLOAT_EQ (lastStar.phase, 6.28f * draws[1630 + 39 * 3 + 2]);

    // Two panels built separately must hold the same particles.
    for (size_t i = 0; i < a.rainDrops.size(); ++i)
        EXPECT_EQ (a.rainDrops[i].y, b.rainDrops[i].y);
    for (size_t i = 0; i < a.snowFlakes.size(); ++i)
        EXPECT_EQ (a.snowFlakes[i].x, b.snowFlakes[i].x);
}

TEST (WeatherPanelAnimation, StepIsTheCounterDifferenceClampedTo1MsAnd100Ms)
{
    struct Case
    {
        double gapMs;
        float expectedSeconds;
    };
    // A 33 ms gap gives 0.033 s; a gap under 1 ms, zero or negative gives 1 ms; a gap over 100 ms
    // gives 0.1 s.
    for (const auto& c : { Case { 33.0, 0.033f }, Case { 0.2, 0.001f }, Case { 0.0, 0.001f },
                           Case { -50.0, 0.001f }, Case { 100.0, 0.1f }, Case { 5000.0, 0.1f } })
    {
        SteppedPanel p;
        p.step (c.gapMs);
        EXPECT_FLOAT_EQ (p.panel.time, c.expectedSeconds) << "gap " << c.gapMs;
        EXPECT_EQ (p.panel.lastTickMs, p.now);
    }

    // A burst of ticks after a pause: 0.1 s for the pause, then 1 ms each.
    SteppedPanel p;
    p.step (2000.0);
    for (int i = 0; i < 5; ++i)
        p.step (0.1);
    // 2000 ms counts as 0.1 s, then five 0.1 ms gaps count 1 ms each: 0.1 + 5 × 0.001 = 0.105 s.
    EXPECT_NEAR (p.panel.time, 0.105f, 1.0e-6f);
}

TEST (WeatherPanelAnimation, FirstDataMakesEveryAmountTakeItsTargetAtOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (WeatherObservation&)> weather;
        std::function<float (const WeatherPanel&)> amount;
        float expected;
    };

    // Derived from the cases: cloud is cover / 100, capped at 1. Rain reaches 1 at 8 mm/h and 0.5
    // at 4 mm/h, but 0.05 mm/h gives 0 while 0.06 gives 0.15. Snow reaches 1 at 1.5 cm/h with the
    // same 0.05 cut-off. Wind 6 m/s gives 0.5 and gusts do not count. Fog sets fog but not storm.
    // Cold is 0.5 at 0 C and 1 at -10 C, heat 0.5 at 30.5 C and 1 at 40 C.
    const std::vector<Case> cases {
        { "cloud 50 %", [] (auto& o) { o.cloudCover = 50.0f; }, [] (auto& p) { return p.cloud; }, 0.5f },
        { "cloud above 100 %", [] (auto& o) { o.cloudCover = 140.0f; }, [] (auto& p) { return p.cloud; },
          1.0f },
        { "rain 8 mm/h", [] (auto& o) { o.precipitation = 8.0f; }, [] (auto& p) { return p.rain; }, 1.0f },
        { "rain 4 mm/h", [] (auto& o) { o.precipitation = 4.0f; }, [] (auto& p) { return p.rain; }, 0.5f },
        { "rain 0.06 mm/h", [] (auto& o) { o.precipitation = 0.06f; }, [] (auto& p) { return p.rain; },
          0.15f },
        { "rain 0.05 mm/h", [] (auto& o) { o.precipitation = 0.05f; }, [] (auto& p) { return p.rain; },
          0.0f },
        { "snow 0.06 cm/h", [] (auto& o) { o.snowfall = 0.06f; }, [] (auto& p) { return p.snow; }, 0.15f },
        { "snow 0.75 cm/h", [] (auto& o) { o.snowfall = 0.75f; }, [] (auto& p) { return p.snow; }, 0.5f },
        { "snow 1.5 cm/h", [] (auto& o) { o.snowfall = 1.5f; }, [] (auto& p) { return p.snow; }, 1.0f },
        { "snow 0.05 cm/h", [] (auto& o) { o.snowfall = 0.05f; }, [] (auto& p) { return p.snow; }, 0.0f },
        { "wind 6 m/s, gust ignored",
          [] (auto& o)
          {
              o.wind = 6.0f;
              o.gust = 30.0f;
          },
          [] (auto& p) { return p.wind; }, 0.5f },
        { "fog", [] (auto& o) { o.condition = WeatherObservation::fog; }, [] (auto& p) { return p.fog; },
          1.0f },
        { "no storm in fog", [] (auto& o) { o.condition = WeatherObservation::fog; },
          [] (auto& p) { return p.storm; }, 0.0f },
        { "storm", [] (auto& o) { o.condition = WeatherObservation::thunderstorm; },
          [] (auto& p) { return p.storm; }, 1.0f },
        { "night", [] (auto& o) { o.isDay = false; }, [] (auto& p) { return p.night; }, 1.0f },
        { "cold at 0 C", [] (auto& o) { o.temperature = 0.0f; }, [] (auto& p) { return p.cold; }, 0.5f },
        { "cold at -10 C", [] (auto& o) { o.temperature = -10.0f; }, [] (auto& p) { return p.cold; }, 1.0f },
        { "no cold at 20 C", [] (auto& o) { o.temperature = 20.0f; }, [] (auto& p) { return p.cold; }, 0.0f },
        { "heat at 30.5 C", [] (auto& o) { o.temperature = 30.5f; }, [] (auto& p) { return p.heat; }, 0.5f },
        { "heat at 40 C", [] (auto& o) { o.temperature = 40.0f; }, [] (auto& p) { return p.heat; }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SteppedPanel p;
        WeatherObservation o;
        c.weather (o);
        p.show (o);
        p.step (33.0);
        EXPECT_NEAR (c.amount (p.panel), c.expected, 1.0e-5f) << c.what;
        // The jump clears firstUpdate, so later steps ease instead of jumping.
        EXPECT_FALSE (p.panel.firstUpdate) << c.what;
    }
}

TEST (WeatherPanelAnimation, EachAmountEasesTowardItsTargetAtItsOwnRate)
{
    WeatherObservation target;
    target.cloudCover = 100.0f;
    target.precipitation = 8.0f;
    target.snowfall = 1.5f;
    target.wind = 12.0f;
    target.condition = WeatherObservation::thunderstorm;
    target.isDay = false;
    target.temperature = -10.0f;

    struct Case
    {
        const char* what;
        float WeatherPanel::*amount;
        float rate;
    };
    const Case cases[] { { "cloud", &WeatherPanel::cloud, 1.2f }, { "rain", &WeatherPanel::rain, 1.5f },
                         { "snow", &WeatherPanel::snow, 1.5f },   { "wind", &WeatherPanel::wind, 1.5f },
                         { "storm", &WeatherPanel::storm, 1.2f }, { "night", &WeatherPanel::night, 1.5f },
                         { "cold", &WeatherPanel::cold, 1.2f } };

    SteppedPanel p;
    // Setting the fields directly leaves firstUpdate false, so the amounts ease from zero; easing
    // steps compound, so after n steps of 50 ms each amount equals 1 − exp (−rate × 0.05n).
    p.panel.observation = target; // data without the first-update jump
    p.panel.dataState = 2;

    for (int tick = 1; tick <= 10; ++tick)
    {
        p.step (50.0);
        const auto elapsed = 0.05f * (float) tick;
        for (const auto& c : cases)
            EXPECT_NEAR (p.panel.*c.amount, 1.0f - std::exp (-c.rate * elapsed), 1.0e-5f)
                << c.what << " after tick " << tick;
        // With dataState 2 the loading overlay falls from 1 at rate 5: after one 50 ms step it is
        // exp (−0.25), about 0.779.
        EXPECT_NEAR (p.panel.loading, std::exp (-5.0f * elapsed), 1.0e-5f) << "loading after tick " << tick;
    }

    // Fog and heat ease at the slow rate too; heat back down from a jump.
    SteppedPanel q;
    WeatherObservation hotFog;
    hotFog.condition = WeatherObservation::fog;
    hotFog.temperature = 35.0f;
    q.show (hotFog);
    q.step (33.0);
    // The jump left fog and heat at 1; clearing the observation makes both targets 0, and one 100
    // ms step at rate 1.2 leaves exp (−0.12), about 0.887.
    q.panel.observation = WeatherObservation {};
    q.step (100.0);
    EXPECT_NEAR (q.panel.fog, expectedApproach (1.0f, 0.0f, 1.2f, 0.1f), 1.0e-5f);
    EXPECT_NEAR (q.panel.heat, expectedApproach (1.0f, 0.0f, 1.2f, 0.1f), 1.0e-5f);
}

TEST (WeatherPanelAnimation, MetersRiseAtRate8AndTheOverlayFadesAtRate5EvenOnTheFirstUpdate)
{
    SteppedPanel p;
    for (size_t i = 0; i < 10; ++i)
        p.panel.meterTargets[i] = 0.1f * (float) i;
    WeatherObservation rainy;
    rainy.precipitation = 4.0f;
    p.show (rainy);

    p.step (50.0);

    EXPECT_NEAR (p.panel.rain, 0.5f, 1.0e-6f);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR (p.panel.meterValues[i], expectedApproach (0.0f, 0.1f * (float) i, 8.0f, 0.05f), 1.0e-6f);
    EXPECT_NEAR (p.panel.loading, expectedApproach (1.0f, 0.0f, 5.0f, 0.05f), 1.0e-6f);
}

TEST (WeatherPanelAnimation, OverlayStaysWithoutDataAndComesBackWhenDataIsLost)
{
    SteppedPanel p;
    p.run (5.0);
    // With dataState 0 the overlay stays at 1; with dataState 1 it fades at rate 5 as it does with
    // dataState 2.
    EXPECT_EQ (p.panel.loading, 1.0f);

    p.panel.dataState = 1;
    p.run (2.0);
    EXPECT_LT (p.panel.loading, 0.001f);

    p.panel.dataState = 0;
    const auto faded = p.panel.loading;
    p.step (100.0);
    // When dataState returns to 0, the overlay climbs back toward 1 at the same rate 5.
    EXPECT_NEAR (p.panel.loading, expectedApproach (faded, 1.0f, 5.0f, 0.1f), 1.0e-6f);
    p.run (2.0);
    EXPECT_GT (p.panel.loading, 0.999f);
}

TEST (WeatherPanelAnimation, OnlyAsManyRainDropsMoveAsTheAmountAsksFor)
{
    SteppedPanel p;
    WeatherObservation drizzle;
    drizzle.precipitation = 0.06f; // rain 0.15: 33 drops
    p.show (drizzle);
    const auto before = p.panel.rainDrops;

    p.step (33.0);

    for (size_t i = 0; i < 220; ++i)
    {
        const bool moved = p.panel.rainDrops[i].y != before[i].y || p.panel.rainDrops[i].x != before[i].x;
        // 0.15 × 220 = 33, so only the first 33 drops move, and the rest keep their places.
        EXPECT_EQ (moved, i < 33) << "drop " << i;
    }

    // Once the rain stops, the drops stop as soon as the smoothed amount falls below one drop's worth.
    p.panel.observation = WeatherObservation {};
    p.run (10.0);
    // Ten seconds of easing at rate 1.5 bring 0.15 down by about exp (−15), far below one drop's
    // worth.
    ASSERT_LT (p.panel.rain, 1.0f / 220.0f);
    const auto still = p.panel.rainDrops;
    p.step (33.0);
    for (size_t i = 0; i < 220; ++i)
        EXPECT_EQ (p.panel.rainDrops[i].y, still[i].y);
}

TEST (WeatherPanelAnimation, ADropFallsBlownByTheWindAndReentersAboveTheTopOrAtTheLeft)
{
    SteppedPanel p;
    WeatherObservation rain;
    rain.precipitation = 8.0f;
    rain.wind = 12.0f; // drift factor 0.34
    p.show (rain);

    auto& drop = p.panel.rainDrops[0];
    drop.x = 0.5f;
    drop.y = 0.5f;
    drop.speed = 1.0f;
    p.step (100.0);
    // One 100 ms step moves a drop of speed 1 down by 0.11 and, with this wind, sideways by 0.34 ×
    // 0.1 × 0.5 = 0.017.
    EXPECT_NEAR (drop.y, 0.5f + 0.11f, 1.0e-6f);
    EXPECT_NEAR (drop.x, 0.5f + 0.34f * 0.1f * 0.5f, 1.0e-6f);

    drop.y = 1.09f;
    drop.x = 0.3f;
    p.step (100.0);
    // A drop carried below the bottom moves up by 1.2 and takes a new x in [0, 1); a drop carried
    // past the right edge moves left by 1.2 and keeps falling from the same y.
    EXPECT_NEAR (drop.y, 1.09f + 0.11f - 1.2f, 1.0e-6f);
    EXPECT_NE (drop.x, 0.3f + 0.017f);
    EXPECT_GE (drop.x, 0.0f);
    EXPECT_LT (drop.x, 1.0f);

    drop.y = 0.2f;
    drop.x = 1.099f;
    p.step (100.0);
    EXPECT_NEAR (drop.x, 1.099f + 0.017f - 1.2f, 1.0e-6f);
    EXPECT_NEAR (drop.y, 0.31f, 1.0e-6f);
}

TEST (WeatherPanelAnimation, SnowFollowsItsAmountFallsAndWraps)
{
    SteppedPanel p;
    WeatherObservation flurries;
    // 0.15 of 150 flakes is 22.5, and 22 flakes move.
    flurries.snowfall = 0.06f; // snow 0.15: 22 flakes
    flurries.wind = 0.0f;
    p.show (flurries);
    const auto before = p.panel.snowFlakes;

    p.step (100.0);

    for (size_t i = 0; i < 150; ++i)
    {
        const auto& f = p.panel.snowFlakes[i];
        if (i < 22)
        {
            EXPECT_NEAR (f.y, before[i].y + before[i].fallSpeed * 0.1f, 1.0e-6f) << "flake " << i;
            // With no wind a moving flake still shifts 0.001 to the right per 100 ms step and
            // falls fallSpeed × 0.1.
            EXPECT_NEAR (f.x, before[i].x + 0.001f, 1.0e-6f) << "flake " << i;
        }
        else
        {
            EXPECT_EQ (f.y, before[i].y) << "flake " << i;
        }
    }

    auto& flake = p.panel.snowFlakes[0];
    flake.y = 1.049f;
    flake.fallSpeed = 0.1f;
    p.step (100.0);
    // Snow wraps by 1.1 at the bottom and at the right edge, where rain wraps by 1.2.
    EXPECT_NEAR (flake.y, 1.049f + 0.01f - 1.1f, 1.0e-6f);

    flake.y = 0.5f;
    flake.x = 1.0495f;
    p.step (100.0);
    EXPECT_NEAR (flake.x, 1.0495f + 0.001f - 1.1f, 1.0e-6f);
}

TEST (WeatherPanelAnimation, FirstStrikeComesAfterTwoSecondsOfStormWithAFullFlashAndABoltDownTheSky)
{
    SteppedPanel p;
    p.show (stormObservation());

    auto stormSeconds = 0.0f;
    while (p.panel.sinceStrike > 0.0f && stormSeconds < 3.0f)
    {
        p.step (33.0);
        stormSeconds += 0.033f;
    }

    // The shown observation makes storm 1 at once, and 61 steps of 33 ms, 2.013 s, are the first
    // to use up the 2 s countdown.
    EXPECT_NEAR (stormSeconds, 2.013f, 0.0015f); // the first tick at which 2 s have run down
    EXPECT_EQ (p.panel.flash, 1.0f);
    // A strike sets flash to 1 and sinceStrike to 0, and it restarts the countdown somewhere from
    // 3 s up to 9 s.
    EXPECT_GE (p.panel.strikeCountdown, 3.0f);
    EXPECT_LT (p.panel.strikeCountdown, 9.0f);

    const auto& bolt = p.panel.bolt;
    // The bolt has 7 to 12 points. It starts at the top between x 0.15 and 0.85, each point lies
    // at least 0.06 lower and at most 0.06 to the side, and the last point is the first at or
    // below 0.62 and lies above 0.74.
    ASSERT_GE (bolt.size(), 7u);
    ASSERT_LE (bolt.size(), 12u);
    EXPECT_EQ (bolt.front().y, 0.0f);
    EXPECT_GE (bolt.front().x, 0.15f);
    EXPECT_LT (bolt.front().x, 0.85f);
    EXPECT_GE (bolt.back().y, 0.62f);
    EXPECT_LT (bolt.back().y, 0.74f);
    EXPECT_LT (bolt[bolt.size() - 2].y, 0.62f);
    for (size_t i = 1; i < bolt.size(); ++i)
    {
        EXPECT_GE (bolt[i].y - bolt[i - 1].y, 0.06f - 1.0e-6f);
        EXPECT_LE (std::abs (bolt[i].x - bolt[i - 1].x), 0.06f + 1.0e-6f);
    }

    // The flash decays at 2.5 per second: gone within 0.4 s.
    p.step (100.0);
    // The flash decays linearly: 1 − 2.5 × 0.1 = 0.75, and three more 100 ms steps bring it to 0,
    // where it stops.
    EXPECT_NEAR (p.panel.flash, 0.75f, 1.0e-6f);
    p.run (0.3, 100.0);
    EXPECT_EQ (p.panel.flash, 0.0f);
}

TEST (WeatherPanelAnimation, StrikesAreReproducibleAndKeepComingWhileTheStormLasts)
{
    SteppedPanel a, b;
    a.show (stormObservation());
    b.show (stormObservation());

    int strikes = 0;
    // Both panels take the same steps, so equal sinceStrike at every tick and equal bolts show
    // that strike timing and shape are reproducible.
    for (int tick = 0; tick < 600; ++tick) // 19.8 s
    {
        a.step (33.0);
        b.step (33.0);
        // sinceStrike is 0 only on the step a strike happens, so this counts strikes.
        strikes += a.panel.sinceStrike == 0.0f ? 1 : 0;
        ASSERT_EQ (a.panel.sinceStrike, b.panel.sinceStrike);
    }

    EXPECT_GE (strikes, 3); // after 2 s, then every 3 to 9 s
    EXPECT_LE (strikes, 7);
    EXPECT_EQ (a.panel.bolt, b.panel.bolt);
}

TEST (WeatherPanelAnimation, OutsideAStormTheCountdownStandsStillAndTheFlashStillDecays)
{
    SteppedPanel p;
    p.show (stormObservation());
    p.run (1.0);
    const auto left = p.panel.strikeCountdown;
    // 31 steps, 1.023 s, have run off the 2 s countdown, leaving about 0.977.
    EXPECT_NEAR (left, 1.0f, 0.05f);

    // The storm eases out through 0.5; from then on nothing is counted down.
    p.panel.observation = WeatherObservation {};
    p.panel.flash = 1.0f;
    // The countdown runs only while storm is above 0.5, but the flash keeps decaying after that.
    while (p.panel.storm > 0.5f)
        p.step (33.0);
    const auto frozenCountdown = p.panel.strikeCountdown;
    p.run (0.4);
    EXPECT_EQ (p.panel.strikeCountdown, frozenCountdown);
    EXPECT_EQ (p.panel.flash, 0.0f);
    p.run (20.0);
    EXPECT_EQ (p.panel.strikeCountdown, frozenCountdown);

    // A new storm strikes after what was left, not after a fresh 2 s.
    p.show (stormObservation());
    auto seconds = 0.0f;
    while (p.panel.sinceStrike > 0.0f && seconds < 5.0f)
    {
        p.step (33.0);
        seconds += 0.033f;
    }
    // The new storm jumps straight to 1 and strikes once the frozen remainder has run out, within
    // one 33 ms step.
    EXPECT_NEAR (seconds, frozenCountdown, 0.034f);
}

TEST (WeatherPanelAnimation, AHiddenSceneHoldsStillAndResumesExactlyWhereItStopped)
{
    // Rain in a storm, so that drops wrap to random places and strikes come while the scene runs.
    auto weather = stormObservation();
    weather.precipitation = 6.0f;
    weather.wind = 9.0f;
    SteppedPanel hidden, shown;
    hidden.show (weather);
    shown.show (weather);

    for (int i = 0; i < 40; ++i)
        hidden.tick (33.0, true);
    const auto heldTime = hidden.panel.time;
    const auto heldDrop = hidden.panel.rainDrops[0];

    for (int i = 0; i < 90; ++i) // about 3 s out of sight
    {
        hidden.tick (33.0, false);
        // Each hidden tick still moves lastTickMs on to the counter, so the 3 s out of sight never
        // become part of a later step.
        ASSERT_EQ (hidden.panel.lastTickMs, hidden.now) << "the hidden time would enter the next step";
    }
    EXPECT_EQ (hidden.panel.time, heldTime);
    EXPECT_EQ (hidden.panel.rainDrops[0].y, heldDrop.y);

    hidden.tick (33.0, true);
    // The first visible step is 33 ms, not the hidden gap clamped to 0.1 s.
    EXPECT_FLOAT_EQ (hidden.panel.time - heldTime, 0.033f)
        << "the first step back on the screen is a plain one";

    // The hidden scene ends where a scene that was never hidden ends after as many steps on the screen.
    for (int i = 0; i < 39; ++i)
        hidden.tick (33.0, true);
    for (int i = 0; i < 80; ++i)
        shown.tick (33.0, true);
    EXPECT_EQ (hidden.panel.time, shown.panel.time);
    EXPECT_EQ (hidden.panel.rain, shown.panel.rain);
    EXPECT_EQ (hidden.panel.sinceStrike, shown.panel.sinceStrike);
    EXPECT_EQ (hidden.panel.bolt, shown.panel.bolt);
    for (size_t i = 0; i < hidden.panel.rainDrops.size(); ++i)
        ASSERT_EQ (hidden.panel.rainDrops[i].x, shown.panel.rainDrops[i].x) << "drop " << i;
}

TEST (WeatherPanelAnimation, HeaderAreaIsTheTopLeftUpTo380By50)
{
    struct Case
    {
        int x, y;
        bool inside;
    };
    // The header is every point with x below 380 and y below 50.
    for (const auto& c : { Case { 379, 49, true }, Case { 0, 0, true }, Case { 380, 10, false },
                           Case { 10, 50, false }, Case { 500, 200, false } })
        EXPECT_EQ (WeatherPanel::isInHeaderArea ({ c.x, c.y }), c.inside) << c.x << ", " << c.y;
}

TEST (WeatherPanelAnimation, APressInTheHeaderCallsOnHeaderClickAndNowhereElse)
{
    WeatherPanel panel;
    panel.setBounds (0, 0, 568, 292);
    const auto press = [&] (float x, float y) { sendMouseDown (panel, { x, y }); };

    // Without a handler a press does nothing; with a handler set, only the press inside the header
    // calls it.
    press (379.0f, 49.0f); // no handler yet: nothing happens
    int clicks = 0;
    panel.onHeaderClick = [&clicks] { ++clicks; };
    press (379.0f, 49.0f);
    press (380.0f, 10.0f);
    press (10.0f, 50.0f);
    EXPECT_EQ (clicks, 1);
}

TEST (WeatherPanelAnimation, ThePointerBecomesAHandOverTheHeaderOnly)
{
    WeatherPanel panel;
    panel.setBounds (0, 0, 568, 292);

    panel.mouseMove (mouseEventAt (panel, { 379.0f, 49.0f }));
    // Moving over the header shows a pointing hand, and one pixel to the right of it the normal
    // cursor comes back.
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    panel.mouseMove (mouseEventAt (panel, { 380.0f, 49.0f }));
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}
