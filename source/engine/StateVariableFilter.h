#pragma once

#include <JuceHeader.h>

#include <array>
#include <cmath>

// A state-variable (TPT) filter for one or two channels that gives exactly the samples of
// juce::dsp::StateVariableTPTFilter<float> at its default resonance: the same coefficients (computed in
// double as there), the same state and the same arithmetic in the same order. Its per-sample step is inline,
// where the general class's is a call into the library on every sample and channel.
class StateVariableFilter
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;
    static constexpr int maxChannels = 2;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    void setType (Type newType) noexcept { filterType = newType; }

    void setCutoffFrequency (float newCutoffHz) noexcept
    {
        cutoffFrequency = newCutoffHz;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }

    void reset() noexcept
    {
        s1 = {};
        s2 = {};
    }

    float processSample (int channel, float inputValue) noexcept
    {
        float& ls1 = s1[(size_t) channel];
        float& ls2 = s2[(size_t) channel];

        const float yHP = h * (inputValue - ls1 * (g + R2) - ls2);

        const float yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;

        const float yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;

        switch (filterType)
        {
            case Type::lowpass:
                return yLP;
            case Type::bandpass:
                return yBP;
            case Type::highpass:
                return yHP;
            default:
                return yLP;
        }
    }

    // Both channels at once, one in each of the first two lanes of a vector: every lane goes through exactly
    // the single-channel arithmetic above. The state is taken out of the filter for a run of samples and put
    // back afterwards; the coefficients are read on every step, so the cutoff may move in between.
    using Pair = float __attribute__ ((vector_size (16)));

    struct PairState
    {
        Pair s1, s2;
    };

    PairState takePairState() const noexcept
    {
        return { Pair { s1[0], s1[1], 0.0f, 0.0f }, Pair { s2[0], s2[1], 0.0f, 0.0f } };
    }

    void putPairState (const PairState& state) noexcept
    {
        s1 = { state.s1[0], state.s1[1] };
        s2 = { state.s2[0], state.s2[1] };
    }

    Pair processPair (PairState& state, Pair inputValue) const noexcept
    {
        const Pair yHP = h * (inputValue - state.s1 * (g + R2) - state.s2);

        const Pair yBP = yHP * g + state.s1;
        state.s1 = yHP * g + yBP;

        const Pair yLP = yBP * g + state.s2;
        state.s2 = yBP * g + yLP;

        switch (filterType)
        {
            case Type::lowpass:
                return yLP;
            case Type::bandpass:
                return yBP;
            case Type::highpass:
                return yHP;
            default:
                return yLP;
        }
    }

private:
    void update() noexcept
    {
        g = (float) std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate);
        R2 = (float) (1.0 / resonance);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::array<float, maxChannels> s1 {}, s2 {};
    double sampleRate = 44100.0;
    Type filterType = Type::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = (float) (1.0 / std::sqrt (2.0));
};
