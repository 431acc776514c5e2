#include "engine/PluginProcessor.h"

namespace
{
void addPercentParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                          const juce::String& parameterId,
                          const juce::String& name,
                          const juce::NormalisableRange<float>& range,
                          const juce::String& label,
                          float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { parameterId, 1 },
                                                             name,
                                                             range,
                                                             defaultValue,
                                                             juce::AudioParameterFloatAttributes().withLabel (label)));
}
} // namespace

PluvikonAudioProcessor::PluvikonAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STATE", createParameterLayout())
    , service (acquireWeatherService())
{
}

PluvikonAudioProcessor::~PluvikonAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluvikonAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const juce::NormalisableRange<float> percent (0.0f, 100.0f, 1.0f, 1.0f, false);
    addPercentParameter (layout, "influence", "Weather Influence", percent, "%", 100.0f);
    addPercentParameter (layout, "mix", "Mix", percent, "%", 100.0f);
    return layout;
}

const juce::String PluvikonAudioProcessor::getName() const
{
    return "Pluvikon";
}

void PluvikonAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    service->ensureStarted();
}

void PluvikonAudioProcessor::releaseResources() {}

void PluvikonAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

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
    return nullptr;
}

bool PluvikonAudioProcessor::hasEditor() const
{
    return false;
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

void PluvikonAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void PluvikonAudioProcessor::setStateInformation (const void*, int) {}

bool PluvikonAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                      : layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                    : layouts.getMainInputChannelSet();
    return input == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluvikonAudioProcessor();
}
