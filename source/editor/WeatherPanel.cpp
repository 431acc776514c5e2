/*
 * Runs the weather scene's animation state. targetsFor maps the observation to amounts from 0 to
 * 1, and each tick eases the smoothed amounts toward them, moves the rain drops and snowflakes
 * that those amounts bring into use, and counts down to lightning strikes. The timer ticks while
 * the panel is on the screen and stops on the first tick that finds it hidden. From then on, the
 * vertical-blank callback checks at the animation's pace whether the panel is shown again and
 * restarts the timer. Every tick moves lastTickMs, shown or not, so hidden time never becomes a
 * step.
 */
#include "editor/WeatherPanel.h"

#include "platform/WindowVisibility.h"

#include <algorithm>
#include <cmath>

namespace
{
// Two ticks at the same counter reading still advance the scene by 1 ms.
constexpr float minStepSeconds = 0.001f;
constexpr float maxStepSeconds = 0.1f; // a stalled timer never makes the scene jump further than this

constexpr int headerRight = 380;
constexpr int headerBottom = 50;

constexpr float stormThreshold = 0.5f;
constexpr float boltBottom = 0.62f;
constexpr size_t maxBoltPoints = 12; // steps of at least 0.06 from the top edge past 0.62

float clamp01 (float value) noexcept
{
    return juce::jlimit (0.0f, 1.0f, value);
}

// Exponential approach, independent of the tick rate.
void approach (float& value, float target, float rate, float dt) noexcept
{
    // For example, at rate 1.5 and a 33 ms step the factor is 1 - exp(-0.0495), about 0.048, so
    // about 4.8% of the gap closes on each tick.
    value += (target - value) * (1.0f - std::exp (-rate * dt));
}

struct AmountTargets
{
    float cloud, rain, snow, wind, fog, storm, night, cold, heat;
};

AmountTargets targetsFor (const WeatherObservation& o) noexcept
{
    AmountTargets t {};
    t.cloud = clamp01 (o.cloudCover / 100.0f);
    // An amount of 2.0 gives 0.25, any amount up to 1.2 gives the floor of 0.15, and 8 or more
    // gives 1.
    t.rain = o.precipitation > 0.05f ? clamp01 (std::max (o.precipitation * 0.125f, 0.15f)) : 0.0f;
    t.snow = o.snowfall > 0.05f ? clamp01 (std::max (o.snowfall / 1.5f, 0.15f)) : 0.0f;
    t.wind = clamp01 (o.wind / 12.0f);
    t.fog = o.condition == WeatherObservation::fog ? 1.0f : 0.0f;
    t.storm = o.condition == WeatherObservation::thunderstorm ? 1.0f : 0.0f;
    t.night = o.isDay ? 0.0f : 1.0f;
    // A temperature of 0 gives cold 0.5; heat rises from 0 at 26 to 1 at 35.
    t.cold = clamp01 ((10.0f - o.temperature) / 20.0f);
    t.heat = clamp01 ((o.temperature - 26.0f) / 9.0f);
    return t;
}
} // namespace

WeatherPanel::WeatherPanel()
{
    seedParticles();
    bolt.reserve (maxBoltPoints);
    // The first step measures from construction; a counter of zero would always give the largest
    // step, 0.1 s.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (animationIntervalMs);
}

WeatherPanel::~WeatherPanel()
{
    stopTimer();
}

// The same seed everywhere, so the scene starts identical in every instance and every run.
void WeatherPanel::seedParticles()
{
    juce::Random seeder (2024);

    for (auto& d : rainDrops)
    {
        d.x = seeder.nextFloat();
        d.y = seeder.nextFloat();
        d.speed = 0.9f + 0.9f * seeder.nextFloat();
        d.length = 0.04f + 0.05f * seeder.nextFloat();
    }

    for (auto& f : snowFlakes)
    {
        f.x = seeder.nextFloat();
        f.y = seeder.nextFloat();
        f.fallSpeed = 0.05f + 0.07f * seeder.nextFloat();
        f.size = 1.6f + 2.6f * seeder.nextFloat();
        f.phase = 6.28f * seeder.nextFloat();
    }

    for (auto& s : stars)
    {
        s.x = seeder.nextFloat();
        s.y = 0.6f * seeder.nextFloat();
        s.phase = 6.28f * seeder.nextFloat();
    }
}

bool WeatherPanel::isInHeaderArea (juce::Point<int> position) noexcept
{
    return position.x < headerRight && position.y < headerBottom;
}

void WeatherPanel::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (isInHeaderArea (event.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                         : juce::MouseCursor::NormalCursor);
}

void WeatherPanel::mouseDown (const juce::MouseEvent& event)
{
    if (onHeaderClick != nullptr && isInHeaderArea (event.getPosition()))
        onHeaderClick();
}

void WeatherPanel::timerCallback()
{
    // This tick also runs when the panel is found hidden, so lastTickMs catches up before the
    // timer stops.
    const auto onScreen = platform::isShownOnScreen (*this);
    tick (juce::Time::getMillisecondCounterHiRes(), onScreen);

    if (!onScreen)
    {
        outOfSight = true;
        stopTimer();
    }
}

void WeatherPanel::lookWhetherShownAgain()
{
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    // The vertical blanks come faster than the animation's pace, so most of them end on this time
    // comparison.
    if (!outOfSight || nowMs - lastTickMs < animationIntervalMs)
        return;

    const auto onScreen = platform::isShownOnScreen (*this);
    tick (nowMs, onScreen);

    if (onScreen)
    {
        outOfSight = false;
        startTimer (animationIntervalMs);
    }
}

void WeatherPanel::tick (double nowMs, bool onScreen)
{
    if (onScreen)
        advanceTo (nowMs);
    else
        lastTickMs = nowMs;
}

void WeatherPanel::advanceTo (double nowMs)
{
    // A 33 ms gap gives dt 0.033; a two-second stall gives only 0.1.
    const auto dt = juce::jlimit (minStepSeconds, maxStepSeconds, (float) ((nowMs - lastTickMs) * 0.001));
    lastTickMs = nowMs;
    time += dt;

    smoothTowardTargets (dt);
    moveRain (dt);
    moveSnow (dt);
    advanceLightning (dt);

    if (isShowing())
        repaint();
}

void WeatherPanel::smoothTowardTargets (float dt)
{
    const auto t = targetsFor (observation);

    // The first update jumps straight to the targets, so the first observation shows without
    // fading in. The approach calls below then change nothing.
    if (firstUpdate)
    {
        cloud = t.cloud;
        rain = t.rain;
        snow = t.snow;
        wind = t.wind;
        fog = t.fog;
        storm = t.storm;
        night = t.night;
        cold = t.cold;
        heat = t.heat;
        firstUpdate = false;
    }

    constexpr float slow = 1.2f, quick = 1.5f;
    approach (cloud, t.cloud, slow, dt);
    approach (rain, t.rain, quick, dt);
    approach (snow, t.snow, quick, dt);
    approach (wind, t.wind, quick, dt);
    approach (fog, t.fog, slow, dt);
    approach (storm, t.storm, slow, dt);
    approach (night, t.night, quick, dt);
    approach (cold, t.cold, slow, dt);
    approach (heat, t.heat, slow, dt);

    // With rate 5, the loading overlay fades faster than any weather amount.
    approach (loading, dataState == 0 ? 1.0f : 0.0f, 5.0f, dt);

    for (size_t i = 0; i < meterValues.size(); ++i)
        approach (meterValues[i], meterTargets[i], 8.0f, dt);
}

void WeatherPanel::moveRain (float dt)
{
    // Only the first count drops move. For example, rain 0.5 moves 110 of the 220, the same ones
    // that paintRain draws. The rest stay where they are until the amount rises again.
    const auto count = (int) (rain * (float) numRainDrops);
    const auto drift = wind * 0.3f + 0.04f;

    for (int i = 0; i < count; ++i)
    {
        auto& d = rainDrops[(size_t) i];
        d.y += d.speed * dt * 1.1f;
        d.x += d.speed * drift * dt * 0.5f;

        if (d.y > 1.1f)
        {
            // A drop past 1.1 reappears 0.1 above the top at a new random x. The x wrap keeps
            // wind-blown drops between -0.1 and 1.1.
            d.y -= 1.2f;
            d.x = random.nextFloat();
        }

        if (d.x > 1.1f)
            d.x -= 1.2f;
    }
}

void WeatherPanel::moveSnow (float dt)
{
    const auto count = (int) (snow * (float) numSnowFlakes);
    const auto drift = wind * 0.25f + 0.01f;

    for (int i = 0; i < count; ++i)
    {
        auto& f = snowFlakes[(size_t) i];
        f.y += f.fallSpeed * dt;
        f.x += drift * dt;

        if (f.y > 1.05f)
        {
            f.y -= 1.1f;
            f.x = random.nextFloat();
        }

        if (f.x > 1.05f)
            f.x -= 1.1f;
    }
}

void WeatherPanel::advanceLightning (float dt)
{
    // A full flash fades to nothing in 0.4 s.
    flash = std::max (0.0f, flash - 2.5f * dt);
    sinceStrike += dt;

    // Outside a storm the countdown stands still, so a new storm strikes after whatever was left of it.
    if (storm <= stormThreshold)
        return;

    strikeCountdown -= dt;

    if (strikeCountdown <= 0.0f)
        strike();
}

void WeatherPanel::strike()
{
    sinceStrike = 0.0f;
    // The next strike comes 3 to 9 seconds later.
    strikeCountdown = 3.0f + 6.0f * random.nextFloat();
    flash = 1.0f;

    bolt.clear();
    auto x = 0.15f + 0.7f * random.nextFloat();
    auto y = 0.0f;
    bolt.emplace_back (x, y);

    // Each step goes down 0.06 to 0.12 and sideways by up to 0.06. The loop stops at the first
    // point at or past 0.62, so there are at most 11 steps, which is 12 points and stays within
    // the reserve.
    while (y < boltBottom)
    {
        y += 0.06f + 0.06f * random.nextFloat();
        x += (random.nextFloat() - 0.5f) * 0.12f;
        bolt.emplace_back (x, y);
    }
}
