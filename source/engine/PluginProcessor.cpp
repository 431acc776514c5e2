#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include "engine/OutputStage.h"
#include "engine/PluginState.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float defaultPercent = 100.0f;

// The dry/wet mix glides over this time so that automation does not click; preparation applies it at once.
constexpr double mixRampSeconds = 0.05;

float percentToFraction (const std::atomic<float>* value) noexcept
{
    const float percent = value->load (std::memory_order_relaxed);
    return (std::isfinite (percent) ? percent : defaultPercent) * 0.01f;
}

void replaceNonFinite (float& field, float fallback) noexcept
{
    if (!std::isfinite (field))
        field = fallback;
}

WeatherObservation withFiniteFields (WeatherObservation observation) noexcept
{
    const WeatherObservation defaults;
    replaceNonFinite (observation.temperature, defaults.temperature);
    replaceNonFinite (observation.precipitation, defaults.precipitation);
    replaceNonFinite (observation.snowfall, defaults.snowfall);
    replaceNonFinite (observation.wind, defaults.wind);
    replaceNonFinite (observation.gust, defaults.gust);
    replaceNonFinite (observation.humidity, defaults.humidity);
    replaceNonFinite (observation.cloudCover, defaults.cloudCover);
    replaceNonFinite (observation.pressure, defaults.pressure);
    return observation;
}

// A NaN or infinity from the host would otherwise be caught in the chain's filters, delays and reverb and
// keep it producing garbage long after the input is clean again.
void silenceNonFiniteSamples (const juce::dsp::AudioBlock<float>& view) noexcept
{
    for (size_t c = 0; c < view.getNumChannels(); ++c)
    {
        float* samples = view.getChannelPointer (c);
        for (size_t i = 0; i < view.getNumSamples(); ++i)
            if (!std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

// JUCE's float parameter, except that it never holds a value that is not a finite number: a host that sets
// one (automation gone wrong) leaves the last value, and text that reads as none (typed into a host's
// parameter box) converts to the current value, so that nothing plays, shows or saves "nan". JUCE's own
// setValue is private and stores the value before anything of ours runs, so one that is no number is put
// back from valueChanged, and getValue answers the last number meanwhile. The audio thread may set the
// value: nothing here allocates or locks.
class PercentParameter final : public juce::AudioParameterFloat
{
public:
    PercentParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                      const juce::NormalisableRange<float>& valueRange, float defaultValue,
                      const juce::AudioParameterFloatAttributes& attributes)
        : juce::AudioParameterFloat (parameterId, parameterName, valueRange, defaultValue, attributes)
        , lastNumber (defaultValue)
    {
    }

private:
    float getValue() const override
    {
        const float held = get();
        return convertTo0to1 (std::isfinite (held) ? held : lastNumber.load());
    }

    void valueChanged (float newValue) override
    {
        if (std::isfinite (newValue))
            lastNumber.store (newValue);
        else
            static_cast<juce::AudioProcessorParameter&> (*this).setValue (convertTo0to1 (lastNumber.load()));
    }

    float getValueForText (const juce::String& text) const override
    {
        // Read as JUCE reads it, but as a double, so that a number too large for a float is the end of the
        // range rather than an infinity, and with an exponent of any length read safely.
        const double number = numberFromText (text);
        if (!std::isfinite (number))
            return getValue();

        return convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, number));
    }

    std::atomic<float> lastNumber;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PercentParameter)
};

void addPercentParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                          const juce::String& parameterId, const juce::String& name,
                          const juce::NormalisableRange<float>& range, const juce::String& label,
                          float defaultValue)
{
    layout.add (std::make_unique<PercentParameter> (juce::ParameterID { parameterId, 1 }, name, range,
                                                    defaultValue,
                                                    juce::AudioParameterFloatAttributes().withLabel (label)));
}
} // namespace

PluvikonAudioProcessor::PluvikonAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateTreeType, createParameterLayout())
    , service (acquireWeatherService())
    , influenceValue (parameters.getRawParameterValue ("influence"))
    , mixValue (parameters.getRawParameterValue ("mix"))
{
    jassert (influenceValue != nullptr && mixValue != nullptr);
}

PluvikonAudioProcessor::~PluvikonAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluvikonAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::NormalisableRange<float> percent (0.0f, 100.0f, 1.0f, 1.0f, false);
    addPercentParameter (layout, "influence", "Weather Influence", percent, "%", defaultPercent);
    addPercentParameter (layout, "mix", "Mix", percent, "%", defaultPercent);
    return layout;
}

const juce::String PluvikonAudioProcessor::getName() const
{
    return "Pluvikon";
}

void PluvikonAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    // A rate that is not a positive number would make every time constant meaningless; stay unprepared and
    // let audio pass through until the host offers a real one.
    prepared = false;
    if (!(newSampleRate > 0.0 && std::isfinite (newSampleRate)))
        return;

    weatherMorph.started = false;
    sampleRate = newSampleRate;

    service->ensureStarted();

    // The host's block size is irrelevant: everything is sized for one sub-block.
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) kSubBlock,
                                        (juce::uint32) std::max (1, getTotalNumOutputChannels()) };

    // The stages are prepared here in chain order; the output mix comes last.
    loFi.prepare (newSampleRate, spec);
    pressureVibrato.prepare (spec);
    heatVibrato.prepare (spec);
    gust.prepare (newSampleRate);
    leveller.prepare (spec);
    thunder.prepare (newSampleRate);
    echo.prepare (spec);
    reverb.prepare (newSampleRate);
    width.prepare (newSampleRate);
    toneEq.prepare (newSampleRate);
    mix.reset (newSampleRate, mixRampSeconds);
    mix.setCurrentAndTargetValue (readMix());

    dryBuffer.setSize ((int) spec.numChannels, kSubBlock);
    prepared = true;
}

void PluvikonAudioProcessor::releaseResources() {}

void PluvikonAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numCh = std::min (getTotalNumInputChannels(), buffer.getNumChannels());

    // Channels without an input would otherwise carry whatever the host left in them.
    for (int c = numCh; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    // Unprepared, nothing is sized for the chain: the input passes through untouched.
    if (numCh == 0 || !prepared)
        return;

    // The chain has room for the channels it was prepared for; a host that breaks its own layout gets the
    // rest back unprocessed rather than a write past the dry buffer.
    const int chainChannels = std::min (numCh, dryBuffer.getNumChannels());

    const auto params = computeEffectParams (numSamples, readInfluence());
    publishMeterLevels (params);

    const auto transport = HostTransport::read (getPlayHead());
    gust.hostBpm = transport.lockableTempo();

    pushStageParameters (params);

    const auto channels =
        juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) chainChannels);

    for (int offset = 0; offset < numSamples; offset += kSubBlock)
    {
        const int n = std::min (kSubBlock, numSamples - offset);
        gust.ppqPosition = transport.ppqAt (offset, sampleRate);
        processSubBlock (channels.getSubBlock ((size_t) offset, (size_t) n));
    }
}

void PluvikonAudioProcessor::processSubBlock (const juce::dsp::AudioBlock<float>& view) noexcept
{
    silenceNonFiniteSamples (view);
    copyDry (view);
    runEffectChain (view);
    mixDryWet (view, dryBuffer, mix);
}

void PluvikonAudioProcessor::copyDry (const juce::dsp::AudioBlock<float>& view) noexcept
{
    for (size_t c = 0; c < view.getNumChannels(); ++c)
        dryBuffer.copyFrom ((int) c, 0, view.getChannelPointer (c), (int) view.getNumSamples());
}

void PluvikonAudioProcessor::runEffectChain (const juce::dsp::AudioBlock<float>& view) noexcept
{
    // The effect stages run here, in chain order: lo-fi, low-pressure vibrato, heat vibrato, band leveller,
    // gust tremolo, thunder, rain echo, reverb, width, tone EQ.
    const int numCh = (int) view.getNumChannels();
    loFi.process (view, numCh);
    pressureVibrato.process (view, numCh);
    heatVibrato.process (view, numCh);
    leveller.process (view, numCh);
    gust.process (view, numCh);
    thunder.process (view);
    echo.process (view);
    reverb.process (view);
    width.process (view);
    toneEq.process (view);
}

void PluvikonAudioProcessor::pushStageParameters (const EffectParams& params) noexcept
{
    // Each stage takes its targets once per host block, in chain order; its own ramps carry them across the
    // sub-blocks. The output mix is last.
    loFi.setParameters (params.lofiAmount, params.lofiWobbleRate, params.lofiBits, params.lofiDownsample,
                        params.lofiCutoffHz);
    pressureVibrato.setParameters (params.pressureVibratoDepthMs, params.pressureVibratoRateHz,
                                   params.pressureVibratoRandom);
    heatVibrato.setParameters (params.heatVibratoDepthMs, params.heatVibratoRateHz, params.heatVibratoRandom);
    gust.setParameters (params.gustDepth, params.gustRateHz, params.gustRandomness, params.gustShape);
    leveller.setAmount (params.levellerAmount);
    pushThunder (params);
    pushEcho (params);
    reverb.setParameters (params.reverbRoom, params.reverbDamping, params.reverbWet);
    width.setTarget (params.stereoWidth);
    toneEq.setTargets (params.lowShelfDb, params.highShelfDb, params.toneLowpassHz);
    mix.setTargetValue (readMix());
}

void PluvikonAudioProcessor::pushThunder (const EffectParams& params) noexcept
{
    thunder.amount = juce::jlimit (0.0f, 1.0f, params.thunderAmount);
    thunder.ratePerSec = params.thunderRatePerSec;
    thunder.outputDrive = juce::jlimit (0.5f, 3.0f, params.thunderDrive);
    thunder.attackStep =
        (float) (1.0 / ((double) std::max (params.thunderAttackMs, 1.0f) * 0.001 * thunder.sampleRate));
}

void PluvikonAudioProcessor::pushEcho (const EffectParams& params) noexcept
{
    const double delaySamples = std::max ((double) params.echoTimeMs * 0.001 * echo.sampleRate, 2.0);
    echo.setParameters ((float) delaySamples, params.echoFeedback, params.echoWet, params.echoDampingHz,
                        params.echoModMs);
}

EffectParams PluvikonAudioProcessor::computeEffectParams (int numSamples, float influence) noexcept
{
    return weatherMorph.process (getCurrentWeather(), influence, numSamples / sampleRate);
}

WeatherObservation PluvikonAudioProcessor::getCurrentWeather() const noexcept
{
    if (freezeActive.load (std::memory_order_acquire))
        return withFiniteFields (frozenObservation.load());

    if (service->currentObservation.valid.load (std::memory_order_acquire))
        return withFiniteFields (service->currentObservation.load());

    return {};
}

void PluvikonAudioProcessor::publishMeterLevels (const EffectParams& params) noexcept
{
    meterLevels.store (params.amounts.data());
}

float PluvikonAudioProcessor::readInfluence() const noexcept
{
    return percentToFraction (influenceValue);
}

float PluvikonAudioProcessor::readMix() const noexcept
{
    return percentToFraction (mixValue);
}

double PluvikonAudioProcessor::getTailLengthSeconds() const
{
    return 15.0;
}

bool PluvikonAudioProcessor::acceptsMidi() const
{
    return false;
}

bool PluvikonAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* PluvikonAudioProcessor::createEditor()
{
    return new PluvikonAudioProcessorEditor (*this);
}

bool PluvikonAudioProcessor::hasEditor() const
{
    return true;
}

int PluvikonAudioProcessor::getNumPrograms()
{
    return 1;
}

int PluvikonAudioProcessor::getCurrentProgram()
{
    return 0;
}

void PluvikonAudioProcessor::setCurrentProgram (int) {}

const juce::String PluvikonAudioProcessor::getProgramName (int)
{
    return {};
}

void PluvikonAudioProcessor::changeProgramName (int, const juce::String&) {}

bool PluvikonAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output =
        layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input =
        layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    return input == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluvikonAudioProcessor();
}
