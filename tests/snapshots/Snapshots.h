#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

// The snapshot command paints every registered component, in English and in Japanese, at scale 1 and 2, into
// PNG files for people to look at. To add pictures, put a .cpp file into this folder with
//
//     static const SnapshotRegistration registration { { "name", [] { return makeSomething(); } }, ... };
//
// make() runs after the UI language of the picture has been set, so the texts it reads come out in it. The
// component comes back sized; it is painted on the window background with the editor's look-and-feel.
struct Snapshot
{
    juce::String name; // file stem: <name>_<en|ja>@<scale>x.png
    std::function<std::unique_ptr<juce::Component>()> make;
};

struct SnapshotRegistration
{
    SnapshotRegistration (std::initializer_list<Snapshot> snapshots);
};

const std::vector<Snapshot>& registeredSnapshots();

// Lays several components out side by side (or one under the other), 12 units apart, and owns them: one
// picture shows every state of a widget.
std::unique_ptr<juce::Component> rowOf (std::vector<std::unique_ptr<juce::Component>> items);
std::unique_ptr<juce::Component> columnOf (std::vector<std::unique_ptr<juce::Component>> items);

// Sets the size of a freshly made component and hands it on, for building rows in one expression.
template <typename ComponentType>
std::unique_ptr<juce::Component> sized (std::unique_ptr<ComponentType> component, int width, int height)
{
    component->setSize (width, height);
    return component;
}
