#pragma once

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "service/WeatherService.h"
#include "shared/LanguageMode.h"
#include "support/ClosedService.h"
#include "support/MessagePump.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Handles every message that arrives within the given time: timers, asynchronous clicks, menus.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Sets the UI language for one test and puts English back afterwards; the language is process-wide.
struct UiLanguage
{
    explicit UiLanguage (LanguageMode mode = LanguageModes::english) { set (mode); }
    ~UiLanguage() { set (LanguageModes::english); }

    static void set (LanguageMode mode) { setLanguageMode (mode, closedServiceConfig().locale); }

    UiLanguage (const UiLanguage&) = delete;
    UiLanguage& operator= (const UiLanguage&) = delete;
};

// Closes an editor as a host's wrapper does: the processor hears of it before the editor goes.
struct EditorCloser
{
    void operator() (PluvikonAudioProcessorEditor* editor) const
    {
        editor->processor.editorBeingDeleted (editor);
        delete editor;
    }
};

// A processor whose weather service is the test's own and runs no thread: the test drives the service's
// passes or publishes its status itself, and the editor's tick reads it.
class EditorTest : public testing::Test
{
protected:
    explicit EditorTest (ServiceConfig config = closedServiceConfig())
        : service (std::make_shared<WeatherService> (std::move (config)))
    {
        service->startWithoutThread();
        processor.service = service;
    }

    PluvikonAudioProcessorEditor& openEditor()
    {
        // Through the processor, as a host asks for it.
        window.reset (dynamic_cast<PluvikonAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        if (window == nullptr)
            throw std::runtime_error ("the processor made no editor of its own");
        return *window;
    }

    UiLanguage english;
    std::shared_ptr<WeatherService> service;
    PluvikonAudioProcessor processor;
    std::unique_ptr<PluvikonAudioProcessorEditor, EditorCloser> window;
};
