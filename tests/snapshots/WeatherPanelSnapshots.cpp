/*
 * Registers one panel picture for each named weather scene. Each picture builds a WeatherPanel at
 * 568 by 292 and hands it to the scene helper to settle before it is painted.
 */
#include "editor/WeatherPanel.h"
#include "snapshots/Snapshots.h"
#include "support/WeatherPanelScenes.h"

namespace
{
// The scene at its design size, settled on the stepped clock so that every run paints the same frame.
Snapshot panelIn (const char* sceneName)
{
    // The captured pointer is a string literal, which lives for the whole run, so make() can still
    // read it later.
    return { juce::String ("panel_") + sceneName,
             [sceneName]() -> std::unique_ptr<juce::Component>
             {
                 // The scene is looked up by name only when the picture is made; a name missing
                 // from the table asserts and yields no component.
                 for (const auto& scene : WeatherPanelScenes::table())
                     if (juce::String (scene.name) == sceneName)
                     {
                         auto panel = std::make_unique<WeatherPanel>();
                         panel->setSize (568, 292);
                         WeatherPanelScenes::settle (*panel, scene);
                         return panel;
                     }
                 jassertfalse;
                 return nullptr;
             } };
}

const SnapshotRegistration registration {
    panelIn ("clear-day"),  panelIn ("clear-night"),   panelIn ("overcast"),      panelIn ("fog"),
    panelIn ("heavy-rain"), panelIn ("snow"),          panelIn ("thunderstorm"),  panelIn ("gale"),
    panelIn ("loading"),    panelIn ("offline-fixed"), panelIn ("longest-texts"),
};
} // namespace
