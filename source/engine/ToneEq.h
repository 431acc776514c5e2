#pragma once

#include <JuceHeader.h>

#include <limits>

// The tone EQ recomputes its coefficients once per this many samples rather than per sample.
inline constexpr int kCoefficientChunk = 32;

// Night, snow and fog colour the tone: a 250 Hz low shelf, a 4 kHz high shelf and a lowpass, each switched
// out (and its state cleared) while it would do nothing, so a clear day costs only the idle test. Channels 0
// and 1 at most; audio thread only once prepared.
class ToneEq
{
public:
    ToneEq();

    void prepare (double newSampleRate) noexcept;

    // Once per host block: shelf gains in dB and the lowpass corner, clamped to 200..20000 Hz.
    void setTargets (float lowShelfGainDb, float highShelfGainDb, float lowpassCornerHz) noexcept;

    // Processes a view of at most kSubBlock samples in place.
    void process (const juce::dsp::AudioBlock<float>& view) noexcept;

    bool isIdle() const noexcept;
    void reset() noexcept;

    // Normalised biquad coefficients (a0 = 1), in transposed direct form II.
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    static Coefficients lowShelf (double sampleRate, float gainDb) noexcept;
    static Coefficients highShelf (double sampleRate, float gainDb) noexcept;
    static Coefficients lowpass (double sampleRate, float cornerHz) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> lowShelfDb;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> highShelfDb;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> lowpassHz;
    float lowShelfState[2][2] {};
    float highShelfState[2][2] {};
    float lowpassState[2][2] {};
    double sampleRate = 44100.0;

private:
    // The coefficients of a filter in use and the setting they were made for: a setting that has not moved
    // since the last chunk gives the same coefficients, so they are only recomputed when it moves. A setting
    // that is not a number marks coefficients still to be made.
    struct Design
    {
        Coefficients coefficients;
        float madeFor = std::numeric_limits<float>::quiet_NaN();
    };

    Design lowShelfDesign, highShelfDesign, lowpassDesign;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneEq)
};
