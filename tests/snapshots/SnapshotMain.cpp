// snapshots [--out FOLDER] [NAME-PART...]: paints the registered components (those whose name contains one
// of the NAME-PARTs, or all) in both languages at scale 1 and 2, and writes one PNG per picture and one sheet
// of all pictures per language and scale. The default folder is "snapshots" in the build tree.
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"
#include "shared/LanguageMode.h"
#include "snapshots/Snapshots.h"

#include <iostream>

namespace
{
// Space around the content on each side, in component units, so a frame is 24 units wider and
// taller than its content and 48 pixels more at scale 2.
constexpr int margin = 12;

// The picture's background and look-and-feel, as the editor window gives them to its children.
class Frame : public juce::Component
{
public:
    Frame (std::unique_ptr<juce::Component> contentToShow, juce::LookAndFeel& lookAndFeelToUse)
        : content (std::move (contentToShow))
    {
        // The look-and-feel is not owned here; the destructor detaches it because JUCE asserts
        // when a LookAndFeel is destroyed while a component still uses it.
        setLookAndFeel (&lookAndFeelToUse);
        addAndMakeVisible (*content);
        content->setTopLeftPosition (margin, margin);
        // Example: a 280 by 30 content gives a 304 by 54 frame.
        setSize (content->getWidth() + 2 * margin, content->getHeight() + 2 * margin);
    }

    ~Frame() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (Pvk::Palette::bg); }

private:
    std::unique_ptr<juce::Component> content;
};

juce::Image paintWithSoftwareRenderer (juce::Component& component, float scale)
{
    // The pixel size is the component size times the scale, rounded, and the image starts cleared,
    // so anything left unpainted stays transparent.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    // The transform lets the component paint in its own units while each unit covers scale pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A JUCE FileOutputStream on an existing file writes at its end, so the old file is deleted
    // first to avoid appending one PNG to another.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image stack (const juce::Array<juce::Image>& images)
{
    // Width starts at 1 and height is clamped to 1 so that an empty array still yields a valid 1
    // by 1 image; the pictures are stacked top-down, left-aligned, with black showing beside
    // narrower ones.
    int width = 1, height = 0;
    for (const auto& image : images)
    {
        width = juce::jmax (width, image.getWidth());
        height += image.getHeight();
    }

    juce::Image sheet (juce::Image::ARGB, width, juce::jmax (1, height), true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::black);
    int y = 0;
    for (const auto& image : images)
    {
        g.drawImageAt (image, 0, y);
        y += image.getHeight();
    }
    return sheet;
}

bool wanted (const Snapshot& snapshot, const juce::StringArray& nameParts)
{
    // With no name parts every snapshot is taken; otherwise a case-sensitive substring match on
    // any one part is enough.
    if (nameParts.isEmpty())
        return true;

    for (const auto& part : nameParts)
        if (snapshot.name.contains (part))
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::File folder (PLUVIKON_SNAPSHOT_FOLDER);
    juce::StringArray nameParts;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // A relative folder after --out is taken from the working directory; a trailing --out with
        // no value becomes a name part instead.
        if (arg == "--out" && i + 1 < argc)
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[++i]));
        else
            nameParts.add (arg);
    }

    // createDirectory also succeeds when the folder already exists, so reruns overwrite the
    // earlier pictures.
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    Pvk::LookAndFeel lookAndFeel;
    int written = 0;

    for (const auto& [language, mode] :
         { std::pair { "en", LanguageModes::english }, std::pair { "ja", LanguageModes::japanese } })
    {
        setLanguageMode (mode);
        // The typeface is applied again after each language switch, before any frame of that
        // language is built.
        Pvk::applyUiTypeface (lookAndFeel);

        for (const float scale : { 1.0f, 2.0f })
        {
            juce::Array<juce::Image> sheet;
            const auto suffix = juce::String ("_") + language + "@" + juce::String ((int) scale) + "x.png";

            for (const auto& snapshot : registeredSnapshots())
            {
                if (!wanted (snapshot, nameParts))
                    continue;

                // Each snapshot is made anew for every language and scale, and its frame is
                // destroyed at the end of the iteration.
                Frame frame (snapshot.make(), lookAndFeel);
                const auto image = paintWithSoftwareRenderer (frame, scale);
                const auto file = folder.getChildFile (snapshot.name + suffix);
                if (!writePng (image, file))
                {
                    std::cerr << "cannot write " << file.getFullPathName() << "\n";
                    return 1;
                }
                sheet.add (image);
                ++written;
            }

            // A sheet is written only when the pass produced a picture; a failed sheet write ends
            // the run without a message.
            if (!sheet.isEmpty() && !writePng (stack (sheet), folder.getChildFile ("sheet" + suffix)))
                return 1;
        }
    }

    std::cout << written << " pictures in " << folder.getFullPathName() << "\n";
    // Nothing written, for example when no name part matched, also counts as failure.
    return written > 0 ? 0 : 1;
}
