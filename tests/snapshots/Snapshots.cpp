/*
 * Keeps one list of snapshots for the whole process and lays groups of owned components out in a
 * row or a column. Each SnapshotRegistration appends its snapshots to that list while static
 * objects are being built, and registeredSnapshots() hands the list back afterwards. rowOf and
 * columnOf wrap their components in a Strip, which places them one after another and sizes itself
 * around them.
 */
#include "snapshots/Snapshots.h"

namespace
{
std::vector<Snapshot>& registry()
{
    // A function-local static is built on first call, so registrations from other files' static
    // objects find the list ready whatever order the files are initialised in.
    static std::vector<Snapshot> snapshots;
    return snapshots;
}

constexpr int gap = 12;

class Strip : public juce::Component
{
public:
    Strip (std::vector<std::unique_ptr<juce::Component>> itemsToOwn, bool horizontal)
        : items (std::move (itemsToOwn))
    {
        int along = 0, across = 0;
        for (auto& item : items)
        {
            addAndMakeVisible (*item);
            item->setTopLeftPosition (horizontal ? along : 0, horizontal ? 0 : along);
            // Running offset along the main axis; for two items 40 and 30 wide in a row, along
            // goes 0, 52, then 94.
            along += (horizontal ? item->getWidth() : item->getHeight()) + gap;
            across = juce::jmax (across, horizontal ? item->getHeight() : item->getWidth());
        }
        // Drops the gap counted after the last item, so 94 becomes 82; an empty strip stays at 0
        // instead of going to -12.
        along = juce::jmax (0, along - gap);
        setSize (horizontal ? along : across, horizontal ? across : along);
    }

private:
    // The strip owns its children, so they live exactly as long as the strip that paints them.
    std::vector<std::unique_ptr<juce::Component>> items;
};
} // namespace

SnapshotRegistration::SnapshotRegistration (std::initializer_list<Snapshot> snapshots)
{
    for (const auto& s : snapshots)
        registry().push_back (s);
}

const std::vector<Snapshot>& registeredSnapshots()
{
    return registry();
}

std::unique_ptr<juce::Component> rowOf (std::vector<std::unique_ptr<juce::Component>> items)
{
    return std::make_unique<Strip> (std::move (items), true);
}

std::unique_ptr<juce::Component> columnOf (std::vector<std::unique_ptr<juce::Component>> items)
{
    return std::make_unique<Strip> (std::move (items), false);
}
