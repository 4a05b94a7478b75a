#include "view/WindowIcon.h"

namespace view
{

// The SVG's text, compiled in from packaging/ (see packaging/CMakeLists.txt).
extern const char* const windowIconSvg;

juce::Image renderWindowIcon (int sizeInPixels)
{
    juce::Image image (juce::Image::ARGB, sizeInPixels, sizeInPixels, true);

    if (const auto svg = juce::XmlDocument::parse (windowIconSvg))
        if (const auto drawable = juce::Drawable::createFromSVG (*svg))
        {
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }

    return image;
}

void showWindowIcon (juce::Component& window)
{
    // Large enough for a dock; the system scales it down for a task bar.
    constexpr int iconSize = 128;

    if (auto* peer = window.getPeer())
        peer->setIcon (renderWindowIcon (iconSize));
}

} // namespace view
