#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <vector>

enum class ThunderState : int32_t
{
    Idle = 0,
    Crack = 1,
    Dip = 2,
    Return = 3
};

// Random thunder events while a storm is reported: a crack (a short burst of saturation scaled to the
// recent peak, so it colours the sound rather than blasting it) or a dip (the recent signal slowed down like
// a tape, then caught up so the stream lands back on the live signal without a jump). The last three seconds
// of input are kept for the dips. Channels 0 and 1 at most; audio thread only once prepared.
class ThunderStage
{
public:
    ThunderStage();

    // Sizes the rings (the only allocation), seeds the generator and forces Idle.
    void prepare (double newSampleRate);

    // Processes a view of at most kSubBlock samples in place.
    void process (const juce::dsp::AudioBlock<float>& view) noexcept;

    std::array<std::vector<float>, 2> rings;
    juce::Random random;
    ThunderState state = ThunderState::Idle;
    double sampleRate = 44100.0;
    double lag = 0.0;
    int32_t ringSize = 4;
    int32_t writePos = 0;
    int32_t dipCount = 0;
    int32_t dipLength = 1;
    float amount = 0.0f;
    float ratePerSec = 0.3f;
    float attackStep = 0.1f;
    float envelope = 0.0f;
    float decay = 0.99f;
    float crackDrive = 40.0f;
    float readRate = 1.0f;
    float dipRate = 0.8f;
    float returnPeak = 1.25f;
    float slew = 0.001f;
    float returnScale = 1000.0f;
    bool attacking = false;
    float outputDrive = 1.2f;
    float peakRelease = 0.999f;
    float peaks[2] = { 0.0f, 0.0f };

private:
    void record (float* const* channels, int numChannels, int i) noexcept;
    void recordQuietly (float* const* channels, int numChannels, int numSamples) noexcept;
    void maybeStartEvent (float probability) noexcept;
    void startCrack (float u3) noexcept;
    void startDip (float u3) noexcept;
    void crack (float* const* channels, int numChannels, int i) noexcept;
    void dipOrReturn (float* const* channels, int numChannels, int i) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThunderStage)
};
