#pragma once

#include <JuceHeader.h>

#include <memory>
#include <string_view>

// The XML text of a state block is read here rather than by JUCE's XML reader, which hostile text can turn
// against the plug-in: it makes a pooled identifier of every attribute name it meets, grows a text by
// reallocating it at every character reference (quadratic in references), and hands back every element and
// attribute, which would then reach the live parameter tree (JUCE links any child with an "id" to a
// parameter) and be saved again, flood and all, until the plug-in's own blocks no longer pass its reader.
//
// Reads one well-formed element after an optional XML declaration, with comments, character data and
// CDATA sections anywhere between elements, in one pass and without recursion. Keeps only what the plug-in
// itself writes: "stateVersion" on the root, the root's "PARAM" children with their "id" and "value", and
// the root's first "Frozen" child with its twelve attributes; everything else is checked and dropped. The
// result is a "STATE" element holding those parts, made of the plug-in's own names only. Null when the text
// is not such a document, its root tag is not "STATE" in any letter case, or it holds more attributes than
// maxStateAttributesPerElement on one element or maxStateAttributes in all. A character reference to a
// surrogate makes no document either, except in that child's "name": there a high one followed at once by a
// low one is the character the two encode, and any other is U+FFFD.
std::unique_ptr<juce::XmlElement> readOwnStateParts (std::string_view text);
