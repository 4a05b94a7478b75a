#pragma once

#include "controller/ControllerIF.h"

namespace downloader
{

/** The downloader's listener interface. It keeps the controller, to which every message of the downloader
    is posted; the controller is not owned and must outlive the downloader's thread.
*/
class DownloaderInterface : public message::Listener
{
public:
    explicit DownloaderInterface (controller::ControllerIF* controllerToPostTo)
        : controller (controllerToPostTo)
    {
    }
    ~DownloaderInterface() override = default;

protected:
    controller::ControllerIF* const controller;
};

} // namespace downloader
