#pragma once

#include <JuceHeader.h>

#include <array>
#include <cmath>

// A Linkwitz-Riley filter for one or two channels that gives exactly the samples of
// juce::dsp::LinkwitzRileyFilter<float>: the same coefficients (computed in double as there), the same state
// and the same arithmetic in the same order. Its per-sample step is inline, where the general class's is a
// call into the library; the leveller runs six of them on every sample, and the calls were most of its
// filtering cost.
class CrossoverFilter
{
public:
    using Type = juce::dsp::LinkwitzRileyFilterType;
    static constexpr int maxChannels = 2;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void setType (Type newType) noexcept { filterType = newType; }

    void setCutoffFrequency (float newCutoffHz) noexcept
    {
        cutoffFrequency = newCutoffHz;
        update();
    }

    void reset() noexcept
    {
        s1 = {};
        s2 = {};
        s3 = {};
        s4 = {};
    }

    // The low-pass and high-pass outputs of the crossover, as the general class's two-output step.
    void processSample (int channel, float inputValue, float& outputLow, float& outputHigh) noexcept
    {
        const auto c = (size_t) channel;
        const float yH = (inputValue - (R2 + g) * s1[c] - s2[c]) * h;

        const float yB = g * yH + s1[c];
        s1[c] = g * yH + yB;

        const float yL = g * yB + s2[c];
        s2[c] = g * yB + yL;

        const float yH2 = (yL - (R2 + g) * s3[c] - s4[c]) * h;

        const float yB2 = g * yH2 + s3[c];
        s3[c] = g * yH2 + yB2;

        const float yL2 = g * yB2 + s4[c];
        s4[c] = g * yB2 + yL2;

        outputLow = yL2;
        outputHigh = yL - R2 * yB + yH - yL2;
    }

    // The output of the filter's own type, as the general class's one-output step.
    float processSample (int channel, float inputValue) noexcept
    {
        const auto c = (size_t) channel;
        const float yH = (inputValue - (R2 + g) * s1[c] - s2[c]) * h;

        const float yB = g * yH + s1[c];
        s1[c] = g * yH + yB;

        const float yL = g * yB + s2[c];
        s2[c] = g * yB + yL;

        if (filterType == Type::allpass)
            return yL - R2 * yB + yH;

        const float yH2 = ((filterType == Type::lowpass ? yL : yH) - (R2 + g) * s3[c] - s4[c]) * h;

        const float yB2 = g * yH2 + s3[c];
        s3[c] = g * yH2 + yB2;

        const float yL2 = g * yB2 + s4[c];
        s4[c] = g * yB2 + yL2;

        return filterType == Type::lowpass ? yL2 : yH2;
    }

    // Both channels at once, one in each of the first two lanes of a vector: every lane goes through exactly
    // the single-channel arithmetic above, so each gives the samples that step would give. The state is
    // taken out of the filter for a run of samples and put back afterwards.
    using Pair = float __attribute__ ((vector_size (16)));

    struct PairState
    {
        Pair s1, s2, s3, s4;
    };

    PairState takePairState() const noexcept
    {
        return { Pair { s1[0], s1[1], 0.0f, 0.0f }, Pair { s2[0], s2[1], 0.0f, 0.0f },
                 Pair { s3[0], s3[1], 0.0f, 0.0f }, Pair { s4[0], s4[1], 0.0f, 0.0f } };
    }

    void putPairState (const PairState& state) noexcept
    {
        s1 = { state.s1[0], state.s1[1] };
        s2 = { state.s2[0], state.s2[1] };
        s3 = { state.s3[0], state.s3[1] };
        s4 = { state.s4[0], state.s4[1] };
    }

    void processPair (PairState& state, Pair inputValue, Pair& outputLow, Pair& outputHigh) const noexcept
    {
        const Pair yH = (inputValue - (R2 + g) * state.s1 - state.s2) * h;

        const Pair yB = g * yH + state.s1;
        state.s1 = g * yH + yB;

        const Pair yL = g * yB + state.s2;
        state.s2 = g * yB + yL;

        const Pair yH2 = (yL - (R2 + g) * state.s3 - state.s4) * h;

        const Pair yB2 = g * yH2 + state.s3;
        state.s3 = g * yH2 + yB2;

        const Pair yL2 = g * yB2 + state.s4;
        state.s4 = g * yB2 + yL2;

        outputLow = yL2;
        outputHigh = yL - R2 * yB + yH - yL2;
    }

    // The all-pass only, the one type whose single output the leveller takes.
    Pair processPairAllpass (PairState& state, Pair inputValue) const noexcept
    {
        jassert (filterType == Type::allpass);
        const Pair yH = (inputValue - (R2 + g) * state.s1 - state.s2) * h;

        const Pair yB = g * yH + state.s1;
        state.s1 = g * yH + yB;

        const Pair yL = g * yB + state.s2;
        state.s2 = g * yB + yL;

        return yL - R2 * yB + yH;
    }

private:
    void update() noexcept
    {
        g = (float) std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate);
        R2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    std::array<float, maxChannels> s1 {}, s2 {}, s3 {}, s4 {};
    double sampleRate = 44100.0;
    float cutoffFrequency = 2000.0f;
    Type filterType = Type::lowpass;
};
