#pragma once

#include <memory>

// A host's own top-level window, made with plain Xlib on an X connection of its own, as a host's toolkit
// makes it. The plug-in's window goes inside it (juce::Component::addToDesktop with its handle); the host
// hides it by unmapping it when the user closes the plug-in's window, and keeps the editor. JUCE inside hears
// nothing of that. Without an X display there is no window and the handle is null.
class HostTopLevelWindow
{
public:
    HostTopLevelWindow (int width, int height);
    ~HostTopLevelWindow();

    void* nativeHandle() const noexcept;

    // Unmaps or maps again this window, or any other window of the display, such as the plug-in's own.
    void setMapped (void* window, bool mapped);
    void setMapped (bool mapped) { setMapped (nativeHandle(), mapped); }

    HostTopLevelWindow (const HostTopLevelWindow&) = delete;
    HostTopLevelWindow& operator= (const HostTopLevelWindow&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> x;
};
