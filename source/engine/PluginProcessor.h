#pragma once

#include "service/WeatherService.h"
#include "shared/MeterLevels.h"
#include "shared/WeatherObservation.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>

class PluvikonAudioProcessor : public juce::AudioProcessor
{
public:
    PluvikonAudioProcessor();
    ~PluvikonAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState parameters;
    MeterLevels meterLevels;
    std::atomic<bool> freezeActive { false };
    AtomicWeatherObservation frozenObservation;
    juce::CriticalSection frozenLock;
    std::shared_ptr<WeatherService> service;
    double sampleRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluvikonAudioProcessor)
};
