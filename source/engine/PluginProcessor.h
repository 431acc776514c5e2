#pragma once

#include "engine/BandLeveller.h"
#include "engine/EffectParams.h"
#include "engine/FrozenWeather.h"
#include "engine/GustTremolo.h"
#include "engine/HostTransport.h"
#include "engine/LoFiStage.h"
#include "engine/RainEcho.h"
#include "engine/ReverbStage.h"
#include "engine/SubBlock.h"
#include "engine/ThunderStage.h"
#include "engine/ToneEq.h"
#include "engine/VibratoStage.h"
#include "engine/WeatherMorph.h"
#include "engine/WidthStage.h"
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
    using juce::AudioProcessor::processBlock;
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

    // Makes the record the frozen weather, or switches freezing off when it is not valid. The freeze switch
    // and a state restore both come through here, on any thread but the audio thread.
    void storeFrozenWeather (const FrozenWeather& record);

    // The freeze switch: off always stores the empty record; on freezes the weather of the moment, with the
    // place name when it is known, unless freezing is already on or the service has nothing to freeze yet.
    void setFreezeWeather (bool on);

    juce::String getFrozenPlaceName() const;

    // The weather to play now: the frozen weather while frozen, else the service's live weather once it has
    // one, else the default observation. A field that is not a finite number is replaced by the default
    // observation's, so that nothing downstream can be poisoned by a bad record.
    WeatherObservation getCurrentWeather() const noexcept;

    // One step of the morph for a block of numSamples samples.
    EffectParams computeEffectParams (int numSamples, float influence) noexcept;

    void publishMeterLevels (const EffectParams& params) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    MeterLevels meterLevels;
    std::atomic<bool> freezeActive { false };
    AtomicWeatherObservation frozenObservation;
    juce::CriticalSection frozenLock;
    FrozenWeather frozenWeather; // guarded by frozenLock
    std::shared_ptr<WeatherService> service;
    WeatherMorph weatherMorph;
    double sampleRate = 44100.0;
    LoFiStage loFi;
    VibratoStage pressureVibrato;
    VibratoStage heatVibrato;
    GustTremolo gust;
    BandLeveller leveller;
    ThunderStage thunder;
    RainEcho echo;
    ReverbStage reverb;
    WidthStage width;
    ToneEq toneEq;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix { 0.0f };
    juce::AudioBuffer<float> dryBuffer;

private:
    // The parameter tree a restored document gives: one PARAM child for each of the plug-in's parameters,
    // with the document's value when it is a number, and nothing else.
    juce::ValueTree restoredParameterTree (const juce::XmlElement& document) const;

    // The parameters as fractions (their 0..100 value times 0.01); a value that is not a finite number
    // reads as the default.
    float readInfluence() const noexcept;
    float readMix() const noexcept;

    void pushStageParameters (const EffectParams& params) noexcept;
    void pushThunder (const EffectParams& params) noexcept;
    void pushEcho (const EffectParams& params) noexcept;
    void processSubBlock (const juce::dsp::AudioBlock<float>& view) noexcept;
    void copyDry (const juce::dsp::AudioBlock<float>& view) noexcept;
    void runEffectChain (const juce::dsp::AudioBlock<float>& view) noexcept;

    // Looked up once here: the audio thread must not search parameters by name.
    std::atomic<float>* influenceValue = nullptr;
    std::atomic<float>* mixValue = nullptr;

    // Set by a successful prepareToPlay; until then nothing is sized for the chain.
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluvikonAudioProcessor)
};
