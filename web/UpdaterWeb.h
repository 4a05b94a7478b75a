#pragma once

#include "downloader/UpdateProcedure.h"

#include <memory>
#include <string>
#include <vector>

namespace web
{

/** The browser edition's side of the update procedure: the procedure itself, the image compiled into the
    module, and the translation of its actions into JSON for the page's driver. The page performs the
    actions over Web MIDI and feeds back what happened, as the desktop's Downloader does over JUCE.

    The C functions at the end of UpdaterWeb.cpp are what the page calls (updater_*); they work on one
    instance, made by updater_create.
*/
class UpdaterWeb
{
public:
    explicit UpdaterWeb (bool automatic);

    downloader::UpdateProcedure& getProcedure() noexcept { return *procedure; }

    /** Ports are handed over one by one, then listed together. */
    void addPort (bool isOutput, const std::string& name, const std::string& identifier);
    void portsListed (double now);

    /** Starts an update with the image compiled into the module, split at each F7. */
    void start (double now);

    /** The next action as a JSON object, or an empty text when there is none. */
    std::string nextAction();

    /** The image compiled into the module: product, version, revision, messages, bytes, and whether its
        digest is the one the build recorded.
    */
    static std::string firmwareJson();

    /** The window's own texts, so that the page says exactly what the window says. */
    static std::string textsJson();

private:
    bool automatic;
    int modelId;
    std::unique_ptr<downloader::UpdateProcedure> procedure;
    std::vector<downloader::Port> inputs, outputs;
};

} // namespace web
