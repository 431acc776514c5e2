/*
 * Records every sample into a per-channel ring and a decaying peak follower, and while idle gives
 * each sample a random chance to start an event. A crack blends in tanh saturation, scaled to the
 * recent peak, under an envelope with a fast attack and a slow decay. A dip replaces the output
 * with ring samples read at a slewed rate. The rate first falls below real time, then rises above
 * it until the read point catches up with the write point. prepare must run before process: it
 * allocates the rings and resets the generator, the state and the peaks.
 */
#include "engine/ThunderStage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double ringSeconds = 3.0;
constexpr int ringMargin = 8;
// A fixed seed makes a freshly prepared stage produce the same sequence of events.
constexpr juce::int64 thunderSeed = 31337;
// At or below this amount no new event starts, but one already running still finishes.
constexpr float minimumAmount = 0.01f;

// Below this a channel counts as silent, and a crack fades it toward silence instead of dividing by nothing.
constexpr float silentPeak = 0.00001f;
} // namespace

ThunderStage::ThunderStage() = default;

void ThunderStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 44100 Hz this is 132300 + 8 = 132308 samples per channel. recordQuietly needs a block no
    // longer than the ring.
    ringSize = (int32_t) std::ceil (ringSeconds * newSampleRate) + ringMargin;
    for (auto& ring : rings)
        ring.assign ((size_t) ringSize, 0.0f);

    random.setSeed (thunderSeed);
    state = ThunderState::Idle;
    writePos = 0;

    // A linear rise over 15 ms: at 44100 Hz each step is 1/661.5, so the envelope reaches 1 after
    // 662 samples.
    attackStep = 1.0f / (float) (0.015 * newSampleRate);
    // The held peak falls by a factor of e every 0.08 s unless a louder sample raises it.
    peakRelease = (float) std::exp (-1.0 / (0.08 * newSampleRate));
    peaks[0] = peaks[1] = 0.0f;
}

void ThunderStage::process (const juce::dsp::AudioBlock<float>& view) noexcept
{
    const int numSamples = (int) view.getNumSamples();
    // Only the first two channels take part; for mono, channels[1] stays null and is never read.
    const int numChannels = std::min ((int) view.getNumChannels(), 2);
    float* channels[2] = { view.getChannelPointer (0),
                           numChannels > 1 ? view.getChannelPointer (1) : nullptr };

    // With ratePerSec 0.3 and amount 1 at 44100 Hz this is about 6.8e-6 per sample, an average of
    // 0.3 events a second.
    const float probability = ratePerSec * amount / (float) sampleRate;
    const bool mayStart = amount > minimumAmount;

    // Most of the time nothing happens but the recording: do only that.
    if (state == ThunderState::Idle && !mayStart)
    {
        recordQuietly (channels, numChannels, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Recording comes before any change to the sample, so the ring and the peaks hold dry
        // input, and the current sample sits at writePos when a dip reads at lag 0.
        record (channels, numChannels, i);

        if (state == ThunderState::Idle && mayStart)
            maybeStartEvent (probability);

        if (state == ThunderState::Crack)
            crack (channels, numChannels, i);
        else if (state == ThunderState::Dip || state == ThunderState::Return)
            dipOrReturn (channels, numChannels, i);

        if (++writePos == ringSize)
            writePos = 0;
    }
}

void ThunderStage::record (float* const* channels, int numChannels, int i) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float x = channels[c][i];
        rings[(size_t) c][(size_t) writePos] = x;
        peaks[c] = std::max (peaks[c] * peakRelease, std::abs (x));
    }
}

void ThunderStage::recordQuietly (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The block is copied in at most two pieces: up to the ring's end, then from its start.
    const int first = std::min (numSamples, ringSize - writePos);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* input = channels[c];
        float* ring = rings[(size_t) c].data();
        std::copy (input, input + first, ring + writePos);
        std::copy (input + first, input + numSamples, ring);

        float peak = peaks[c];
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak * peakRelease, std::abs (input[i]));
        peaks[c] = peak;
    }

    writePos += numSamples;
    if (writePos >= ringSize)
        writePos -= ringSize;
}

void ThunderStage::maybeStartEvent (float probability) noexcept
{
    if (!(random.nextFloat() < probability))
        return;

    const float u2 = random.nextFloat();
    const float u3 = random.nextFloat();
    // About 60% of events are cracks and 40% are dips; u3 sets the length of either.
    if (u2 >= 0.4f)
        startCrack (u3);
    else
        startDip (u3);
}

void ThunderStage::startCrack (float u3) noexcept
{
    envelope = 0.0f;
    state = ThunderState::Crack;
    attacking = true;
    // The decay's time constant runs from 0.2 s at u3 = 0 to 0.45 s at u3 = 1.
    decay = std::exp (-1.0f / ((float) sampleRate * (0.2f + 0.25f * u3)));
    crackDrive = 25.0f + 55.0f * random.nextFloat();
}

void ThunderStage::startDip (float u3) noexcept
{
    const float rate = (float) sampleRate;
    state = ThunderState::Dip;
    // The dip reads slowly for 0.25 to 0.45 s, aiming at a speed of 0.72 to 0.85 of real time.
    dipLength = (int32_t) ((0.25f + 0.2f * u3) * rate);
    dipRate = 0.72f + 0.13f * random.nextFloat();
    dipCount = 0;
    lag = 0.0;
    readRate = 1.0f;
    returnPeak = 1.25f;
    // readRate moves by at most this much per sample, so falling from 1 to 0.72 takes 0.28 × 0.12
    // s, about 34 ms.
    slew = 1.0f / (0.12f * rate);
    returnScale = 0.03f * rate;
}

void ThunderStage::crack (float* const* channels, int numChannels, int i) noexcept
{
    if (attacking)
    {
        envelope += attackStep;
        if (envelope >= 1.0f)
        {
            envelope = 1.0f;
            attacking = false;
        }
    }
    else
    {
        envelope *= decay;
    }

    // k runs from 1 up to crackDrive + 1, and the blend is full once the envelope passes 1/1.4,
    // about 0.71.
    const float k = crackDrive * envelope + 1.0f;
    const float mixAmount = std::min (1.4f * envelope, 1.0f);

    for (int c = 0; c < numChannels; ++c)
    {
        float& x = channels[c][i];
        const float peak = peaks[c];
        // Dividing by tanh(peak·k) maps a sample at the recent peak to peak × outputDrive, so the
        // crack's level follows the input rather than the drive.
        const float y = peak > silentPeak ? std::tanh (x * k) / std::max (std::tanh (peak * k), 0.000001f) *
                                                peak * outputDrive
                                          : 0.0f;
        x += (y - x) * mixAmount;
    }

    // The crack ends only during its decay, when the blend has fallen under 1.4 × 0.02, below 3%.
    if (!attacking && envelope < 0.02f)
        state = ThunderState::Idle;
}

void ThunderStage::dipOrReturn (float* const* channels, int numChannels, int i) noexcept
{
    float aim = dipRate;
    if (state == ThunderState::Dip)
    {
        if (++dipCount >= dipLength)
            state = ThunderState::Return;
    }
    else
    {
        // The return aims above real time, so the lag shrinks: lag = returnScale gives 1.25, and
        // any lag below 0.3 × returnScale gives 1.075.
        aim = 1.0f + (returnPeak - 1.0f) * juce::jlimit (0.3f, 1.0f, (float) lag / returnScale);
    }

    readRate += juce::jlimit (-slew, slew, aim - readRate);
    // Reading slower than real time adds lag: at readRate 0.8 the read point falls 0.2 samples
    // further behind on each sample.
    lag += 1.0 - (double) readRate;

    // Once the read point reaches the live sample, the stage goes idle and leaves this sample as
    // the input, so there is no jump.
    if (state == ThunderState::Return && lag <= 0.0)
    {
        state = ThunderState::Idle;
        lag = 0.0;
        return;
    }

    // For writePos 3 and lag 5.25, position is -2.25, so a = ringSize - 3 and f = 0.75.
    const double position = (double) writePos - lag;
    const double i0 = std::floor (position);
    const float f = (float) (position - i0);
    int a = (int) i0 % ringSize;
    if (a < 0)
        a += ringSize;
    const int b = a + 1 == ringSize ? 0 : a + 1;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& ring = rings[(size_t) c];
        channels[c][i] = ring[(size_t) b] * f + ring[(size_t) a] * (1.0f - f);
    }
}
