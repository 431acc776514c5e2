#pragma once

#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

#include <array>
#include <functional>
#include <vector>

// Particle positions are fractions of the panel's width and height, so the scene follows the panel's size.
struct RainDrop
{
    float x = 0, y = 0;
    float speed = 0;  // a drop falls speed x 1.1 panel heights per second
    float length = 0; // fraction of the panel's height
};

struct SnowFlake
{
    float x = 0, y = 0;
    float fallSpeed = 0; // panel heights per second
    float size = 0;      // diameter in panel units
    float phase = 0;     // radians
};

struct Star
{
    float x = 0, y = 0;
    float phase = 0; // radians
};

// The animated weather scene at the top of the editor. The editor's tick writes the inputs (observation,
// data state, texts, meter targets); the panel's own 33 ms timer eases the scene toward them and repaints,
// as long as the scene can be seen.
class WeatherPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int numRainDrops = 220;
    static constexpr int numSnowFlakes = 150;
    static constexpr int numStars = 40;
    static constexpr int numMeters = 10;
    static constexpr int animationIntervalMs = 33;

    WeatherPanel();
    ~WeatherPanel() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // One animation tick as if the millisecond counter read nowMs.
    void advanceTo (double nowMs);

    // What the timer does at the counter reading nowMs: the animation tick while the scene is on the screen;
    // else the scene holds still and paints nothing, and only its counter follows, so that the hidden time
    // never enters a step and the scene resumes where it stopped.
    void tick (double nowMs, bool onScreen);

    // The top left, where the place and status lines stand; a press there opens the settings card.
    static bool isInHeaderArea (juce::Point<int> position) noexcept;

    std::function<void()> onHeaderClick;

    // Inputs, written by the editor tick.
    WeatherObservation observation;
    int dataState =
        0; // 0 no data yet, 1 offline on the fixed default weather, 2 a real or frozen observation
    bool firstUpdate = false;
    juce::String placeText;
    juce::String statusText;

    // The scene's smoothed amounts, each 0 to 1.
    float cloud = 0, rain = 0, snow = 0, wind = 0, fog = 0, storm = 0, night = 0, cold = 0, heat = 0;
    float loading = 1;
    float time = 0; // seconds
    float flash = 0;
    float strikeCountdown = 2; // seconds
    float sinceStrike = 10;    // seconds
    double lastTickMs = 0;
    std::array<float, numMeters> meterValues {};
    std::array<float, numMeters> meterTargets {}; // in the order of MeterLevels
    std::array<RainDrop, numRainDrops> rainDrops;
    std::array<SnowFlake, numSnowFlakes> snowFlakes;
    std::array<Star, numStars> stars;
    std::vector<juce::Point<float>> bolt;
    juce::Random random { 99 };

    void timerCallback() override;

private:
    void seedParticles();
    void smoothTowardTargets (float dt);
    void moveRain (float dt);
    void moveSnow (float dt);
    void advanceLightning (float dt);
    void strike();

    // Out of sight the scene runs no timer of its own: JUCE wakes the message thread for the window's
    // vertical blanks anyway, and on those, at the animation's pace, the scene looks whether it is shown
    // again.
    void lookWhetherShownAgain();
    bool outOfSight = false;
    juce::VBlankAttachment vBlanks { this, [this] { lookWhetherShownAgain(); } };

    // The layers that a frame folds into the sky's single fill instead of filling them over the whole scene.
    struct Veil;

    void paintScene (juce::Graphics& g, float w, float h) const;
    void paintSky (juce::Graphics& g, float w, float h, const Veil& veil) const;
    void paintStars (juce::Graphics& g, float w, float h, float visibility) const;
    void paintSunAndMoon (juce::Graphics& g, float w, float h, float visibility) const;
    void paintClouds (juce::Graphics& g, float w, float h, const Veil& veil) const;
    void paintFog (juce::Graphics& g, float w, float h) const;
    void paintWind (juce::Graphics& g, float w, float h, const Veil& veil) const;
    void paintRain (juce::Graphics& g, float w, float h, const Veil& veil) const;
    void paintSnow (juce::Graphics& g, float w, float h, const Veil& veil) const;
    void paintTints (juce::Graphics& g, float w, float h) const;
    void paintLightning (juce::Graphics& g, float w, float h, const Veil& veil) const;
    void paintLoadingOverlay (juce::Graphics& g, float w, float h) const;
    void drawInfoText (juce::Graphics& g, int height) const;
    void paintMeters (juce::Graphics& g, float w, float h) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeatherPanel)
};
