#pragma once

#include "StateTestSupport.h"
#include "engine/PluginProcessor.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"
#include "support/TestWeather.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>

namespace EngineTesting
{
// Processors made by a test share a service that reads no settings file and whose every remote service is a
// closed loopback port, so that nothing leaves the machine and no user file is touched.
inline void useLoopbackService()
{
    setSharedServiceConfig (closedServiceConfig());
}

class ProcessorTest : public testing::Test
{
protected:
    void SetUp() override { useLoopbackService(); }
};

// A play head whose answers another thread may change at any time; answering allocates nothing.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition.load())
            return {};

        PositionInfo info;
        if (hasBpm.load())
            info.setBpm (bpm.load());
        info.setPpqPosition (ppq.load());
        info.setIsPlaying (playing.load());
        return info;
    }

    std::atomic<bool> hasPosition { true };
    std::atomic<bool> hasBpm { true };
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<bool> playing { true };
};

using StateTesting::setPercent;

inline void freezeWeather (PluvikonAudioProcessor& processor, const WeatherObservation& weather)
{
    processor.frozenObservation.store (weather);
    processor.freezeActive.store (true, std::memory_order_release);
}

} // namespace EngineTesting
