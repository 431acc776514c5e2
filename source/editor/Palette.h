#pragma once

#include <JuceHeader.h>

namespace Pvk
{
// The eight colours every painting routine of the editor draws with.
struct Palette
{
    static inline const juce::Colour bg { 0xff121417 };         // window background; text on accent fills
    static inline const juce::Colour accent { 0xffffb84a };     // fills, highlights, primary buttons, meters
    static inline const juce::Colour outline { 0x24ffffff };    // outlines
    static inline const juce::Colour textDim { 0xffa8afb8 };    // secondary text
    static inline const juce::Colour surfaceTop { 0xff1b1e23 }; // top of the window's background gradient
    static inline const juce::Colour text { 0xfff2f5f8 };       // main text
    static inline const juce::Colour widget { 0xff23272d };     // widget background
    static inline const juce::Colour menuBg { 0xff1a1d21 };     // pop-up menu and card background
};
} // namespace Pvk
