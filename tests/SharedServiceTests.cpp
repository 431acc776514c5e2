/*
 * Tests the lifetime of the weather service. Construction leaves its thread stopped, and
 * ensureStarted runs start-up exactly once however many threads race to call it. Destruction wakes
 * the thread and ends it well inside a time-out. Processors obtain one shared instance through
 * acquireWeatherService, which lives while any processor holds it; once the last one lets go, a
 * later processor gets a fresh, unstarted service. Every remote service sits on a closed port, and
 * a counting locale callback shows how many times start-up ran.
 */
#include "engine/PluginProcessor.h"
#include "service/WeatherService.h"
#include "support/ClosedService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The UI-language callback adds one to localeReads on each call when a counter is given, and the
// tests read one call as one run of start-up.
ServiceConfig closedConfig (std::atomic<int>* localeReads = nullptr)
{
    auto config = closedServiceConfig();
    // The lambda captures the pointer by value, so the counter must outlive the service; with a
    // null pointer it just returns "en".
    config.locale.preferredUiLanguage = [localeReads]
    {
        if (localeReads != nullptr)
            ++*localeReads;
        return juce::String ("en");
    };
    return config;
}
} // namespace

TEST (WeatherService, IsNotStartedByConstructionAndStartsOnceFromManyThreads)
{
    std::atomic<int> localeReads { 0 };
    WeatherService service (closedConfig (&localeReads));
    EXPECT_FALSE (service.isThreadRunning());
    EXPECT_EQ (service.getThreadName(), "Pluvikon service");

    // All sixteen threads spin on this flag, so their ensureStarted calls overlap as closely as
    // possible instead of following thread creation one by one.
    std::atomic<bool> go { false };
    std::vector<std::thread> callers;
    for (int i = 0; i < 16; ++i)
        callers.emplace_back (
            [&]
            {
                while (!go)
                    std::this_thread::yield();
                service.ensureStarted();
            });

    go = true;
    for (auto& caller : callers)
        caller.join();

    EXPECT_TRUE (service.isThreadRunning());
    EXPECT_EQ (localeReads, 1) << "start-up ran more than once";

    // A seventeenth call, made once the thread runs, must also leave the count at 1.
    service.ensureStarted();
    EXPECT_EQ (localeReads, 1);
}

TEST (WeatherService, DestructionEndsTheThreadPromptly)
{
    auto service = std::make_unique<WeatherService> (closedConfig());
    service->ensureStarted();
    ASSERT_TRUE (service->isThreadRunning());

    // Taking over 4000 ms is read as the destructor waiting out its stop time-out instead of
    // waking the sleeping thread.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    service.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 4000.0)
        << "the thread was not woken: the destructor waited for its time-out";
}

TEST (SharedWeatherService, ProcessorsShareOneServiceThatLivesAsLongAsOneOfThem)
{
    // The weak pointer observes the shared service without keeping it alive, so expired() shows
    // when the last holder let go.
    std::weak_ptr<WeatherService> firstService;
    {
        auto first = std::make_unique<PluvikonAudioProcessor>();
        auto second = std::make_unique<PluvikonAudioProcessor>();
        ASSERT_NE (first->service, nullptr);
        EXPECT_EQ (first->service, second->service);
        EXPECT_EQ (acquireWeatherService(), first->service);
        EXPECT_FALSE (first->service->isThreadRunning()) << "creating a processor must not start the service";

        firstService = first->service;
        // Preparing either processor starts the one shared service; different rates and block
        // sizes still share it.
        first->prepareToPlay (48000.0, 512);
        second->prepareToPlay (44100.0, 256);
        EXPECT_TRUE (firstService.lock()->isThreadRunning());

        first.reset();
        ASSERT_FALSE (firstService.expired()) << "the second processor still holds it";
        EXPECT_TRUE (firstService.lock()->isThreadRunning());

        const auto started = juce::Time::getMillisecondCounterHiRes();
        second.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 4000.0);
    }

    // Once both processors are gone, nothing that acquireWeatherService keeps for itself may hold
    // the service alive.
    EXPECT_TRUE (firstService.expired()) << "the holder must not keep the service alive by itself";

    PluvikonAudioProcessor later;
    ASSERT_NE (later.service, nullptr);
    EXPECT_FALSE (later.service->isThreadRunning()) << "a new service, not yet started";
}

TEST (SharedWeatherService, ConcurrentAcquisitionsGetOneService)
{
    // Each of twelve threads stores its result in its own slot, and every slot must equal the
    // first, so no race created a second service.
    std::vector<std::shared_ptr<WeatherService>> services (12);
    std::vector<std::thread> threads;
    std::atomic<bool> go { false };
    for (size_t i = 0; i < services.size(); ++i)
        threads.emplace_back (
            [&, i]
            {
                while (!go)
                    std::this_thread::yield();
                services[i] = acquireWeatherService();
            });

    go = true;
    for (auto& t : threads)
        t.join();

    for (const auto& s : services)
        EXPECT_EQ (s, services.front());
}
