/*
 * Runs up to two channels through a low shelf at 250 Hz, a high shelf at 4 kHz and a lowpass. Each
 * is a biquad whose setting glides toward the target given to setTargets. process walks a block in
 * chunks of kCoefficientChunk samples. For each chunk it advances the three ramps, redesigns a
 * filter only when its setting has changed, and runs the chunk through each filter that is
 * audible. A filter switched out has its state cleared, and when every ramp has finished and every
 * target is inaudible the whole stage is skipped. prepare must come first: it sets the sample rate
 * the designs use.
 */
#include "engine/ToneEq.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowShelfHz = 250.0;
constexpr double highShelfHz = 4000.0;
constexpr double shelfRampSeconds = 0.5;
constexpr double lowpassRampSeconds = 0.4;

// A shelf this close to 0 dB, or a lowpass this high, is inaudible: it is switched out instead.
constexpr float shelfOffDb = 0.05f;
constexpr float lowpassOffHz = 19000.0f;

// The lowpass stays clear of the Nyquist frequency, where its design breaks down.
constexpr float highestCornerShare = 0.45f;

// Dividing through by a0 lets the biquad run with a0 = 1. The result is in the order b0, b1, b2,
// a1, a2, the fields that runBiquad reads.
ToneEq::Coefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
}

// A shelf with slope 1, for which the cookbook's alpha is sin(w) / 2 * sqrt(2).
struct ShelfTerms
{
    double a, cosW, twoSqrtAAlpha;
};

ShelfTerms shelfTerms (double sampleRate, double cornerHz, float gainDb) noexcept
{
    // This is the square root of the linear gain: +6 dB gives 10^(6/40), about 1.41.
    const double a = std::pow (10.0, (double) gainDb / 40.0);
    // This is the corner in radians per sample: 250 Hz at 48000 Hz is about 0.0327.
    const double w = juce::MathConstants<double>::twoPi * cornerHz / sampleRate;
    const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
    return { a, std::cos (w), 2.0 * std::sqrt (a) * alpha };
}

void clear (float (&state)[2]) noexcept
{
    state[0] = state[1] = 0.0f;
}

// Transposed direct form II: two state values per channel carry the filter from one call to the
// next. They are held in locals during the loop and written back at its end.
void runBiquad (float* samples, int numSamples, const ToneEq::Coefficients& k, float (&state)[2]) noexcept
{
    float z1 = state[0];
    float z2 = state[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float y = k.b0 * x + z1;
        z1 = k.b1 * x - k.a1 * y + z2;
        z2 = k.b2 * x - k.a2 * y;
        samples[i] = y;
    }
    state[0] = z1;
    state[1] = z2;
}
} // namespace

ToneEq::ToneEq() = default;

namespace
{
template <typename Design, typename Make>
void redesign (Design& design, float setting, Make&& make) noexcept
{
    // The comparison is exact. While a ramp holds still its value repeats, so the stored
    // coefficients are reused and not recomputed.
    if (setting != design.madeFor)
    {
        design.coefficients = make (setting);
        design.madeFor = setting;
    }
}
} // namespace

ToneEq::Coefficients ToneEq::lowShelf (double sampleRate, float gainDb) noexcept
{
    const auto [a, cosW, s] = shelfTerms (sampleRate, lowShelfHz, gainDb);
    return normalised (a * ((a + 1.0) - (a - 1.0) * cosW + s), 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW),
                       a * ((a + 1.0) - (a - 1.0) * cosW - s), (a + 1.0) + (a - 1.0) * cosW + s,
                       -2.0 * ((a - 1.0) + (a + 1.0) * cosW), (a + 1.0) + (a - 1.0) * cosW - s);
}

ToneEq::Coefficients ToneEq::highShelf (double sampleRate, float gainDb) noexcept
{
    const auto [a, cosW, s] = shelfTerms (sampleRate, highShelfHz, gainDb);
    return normalised (a * ((a + 1.0) + (a - 1.0) * cosW + s), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
                       a * ((a + 1.0) + (a - 1.0) * cosW - s), (a + 1.0) - (a - 1.0) * cosW + s,
                       2.0 * ((a - 1.0) - (a + 1.0) * cosW), (a + 1.0) - (a - 1.0) * cosW - s);
}

ToneEq::Coefficients ToneEq::lowpass (double sampleRate, float cornerHz) noexcept
{
    const double w = juce::MathConstants<double>::twoPi * (double) cornerHz / sampleRate;
    const double cosW = std::cos (w);
    // Dividing by 1.4142 gives alpha for a Q of about 0.7071, a lowpass with no resonant peak.
    const double alpha = std::sin (w) / 1.4142;
    return normalised ((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW,
                       1.0 - alpha);
}

void ToneEq::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    lowShelfDb.reset (newSampleRate, shelfRampSeconds);
    lowShelfDb.setCurrentAndTargetValue (0.0f);
    highShelfDb.reset (newSampleRate, shelfRampSeconds);
    highShelfDb.setCurrentAndTargetValue (0.0f);
    lowpassHz.reset (newSampleRate, lowpassRampSeconds);
    // The lowpass starts at 20000 Hz, above lowpassOffHz, and the shelves at 0 dB. A prepared
    // stage is therefore idle until setTargets asks for more.
    lowpassHz.setCurrentAndTargetValue (20000.0f);
    reset();
    // The cached designs go back to their defaults along with the filter state, because they were
    // made for the previous sample rate.
    lowShelfDesign = highShelfDesign = lowpassDesign = {};
}

void ToneEq::setTargets (float lowShelfGainDb, float highShelfGainDb, float lowpassCornerHz) noexcept
{
    lowShelfDb.setTargetValue (lowShelfGainDb);
    highShelfDb.setTargetValue (highShelfGainDb);
    // Only the corner is clamped, to 200..20000 Hz; the shelf gains pass through as given.
    lowpassHz.setTargetValue (juce::jlimit (200.0f, 20000.0f, lowpassCornerHz));
}

bool ToneEq::isIdle() const noexcept
{
    // Targets are checked rather than current values; with no ramp moving, the two are equal.
    return !lowShelfDb.isSmoothing() && !highShelfDb.isSmoothing() && !lowpassHz.isSmoothing() &&
           std::abs (lowShelfDb.getTargetValue()) < shelfOffDb &&
           std::abs (highShelfDb.getTargetValue()) < shelfOffDb && lowpassHz.getTargetValue() > lowpassOffHz;
}

void ToneEq::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        clear (lowShelfState[c]);
        clear (highShelfState[c]);
        clear (lowpassState[c]);
    }
}

void ToneEq::process (const juce::dsp::AudioBlock<float>& view) noexcept
{
    if (isIdle())
    {
        // Cleared state lets the filters start from silence when next switched in, instead of
        // replaying stale output.
        reset();
        return;
    }

    const int numSamples = (int) view.getNumSamples();
    const int numChannels = std::min ((int) view.getNumChannels(), 2);
    // At 44100 Hz this is 19845 Hz, above lowpassOffHz, so the limit only bites below about 42.2
    // kHz. For example, at 32000 Hz a corner of 18000 Hz is designed at 14400 Hz.
    const float maxCorner = (float) sampleRate * highestCornerShare;

    for (int start = 0; start < numSamples; start += kCoefficientChunk)
    {
        // The last chunk may be shorter, and each ramp advances by exactly n so it stays in step
        // with the samples.
        const int n = std::min (kCoefficientChunk, numSamples - start);
        // Each chunk is filtered with the ramp's value at the chunk's end, so the coefficients
        // change in steps of kCoefficientChunk samples.
        const float gainLow = lowShelfDb.skip (n);
        const float gainHigh = highShelfDb.skip (n);
        const float corner = lowpassHz.skip (n);

        const bool lowOn = std::abs (gainLow) > shelfOffDb;
        const bool highOn = std::abs (gainHigh) > shelfOffDb;
        const bool lowpassOn = corner < lowpassOffHz;

        const float limitedCorner = std::min (corner, maxCorner);
        if (lowOn)
            redesign (lowShelfDesign, gainLow, [this] (float g) { return lowShelf (sampleRate, g); });
        if (highOn)
            redesign (highShelfDesign, gainHigh, [this] (float g) { return highShelf (sampleRate, g); });
        if (lowpassOn)
            redesign (lowpassDesign, limitedCorner, [this] (float f) { return lowpass (sampleRate, f); });

        // Each filter is a function of its own input alone, so running them one after another over the
        // chunk gives the same samples as passing each sample through all three in turn.
        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = view.getChannelPointer ((size_t) c) + start;
            // A filter switched out for this chunk loses its state, so it restarts from zero when
            // its setting becomes audible again.
            if (lowOn)
                runBiquad (samples, n, lowShelfDesign.coefficients, lowShelfState[c]);
            else
                clear (lowShelfState[c]);
            if (highOn)
                runBiquad (samples, n, highShelfDesign.coefficients, highShelfState[c]);
            else
                clear (highShelfState[c]);
            if (lowpassOn)
                runBiquad (samples, n, lowpassDesign.coefficients, lowpassState[c]);
            else
                clear (lowpassState[c]);
        }
    }
}
