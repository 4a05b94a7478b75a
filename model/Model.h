#pragma once

#include "controller/ControllerIF.h"
#include "firmware/FirmwareBaseClass.h"
#include "model/ModelInterface.h"

namespace model
{

/** Answers every question about the product and the firmware: the product sentence, the help text, the
    model id, the image revision, and the image itself one package at a time.

    Everything here runs on the message thread: construction, handle and destruction. The model posts each
    answer to the controller and calls nothing else but the descriptor.
*/
class Model : public ModelInterface
{
public:
    /** Neither argument is owned; both must outlive the model. Counts the packages with one pass over
        the image.
    */
    Model (controller::ControllerIF* controller, FirmwareBaseClass* firmware);
    ~Model() override;

    /** Answers HelpRequest, ProductInfoRequest, NextPackageRequest, ModelIdRequest and SVNNumberRequest,
        rewinds on UpdateRequest, ignores everything else.
    */
    void handle (const message::BaseMessage& message) override;

    /** The next package, from its F0 through its F7, copied out of the image; empty once the image is used
        up. A package runs to the first F7 at or after the cursor, or to the end of the image when there is
        none: the scan never leaves the image.
    */
    virtual juce::Array<juce::uint8> nextPackage();

    virtual juce::String getProductName() const;
    virtual juce::String getVersion() const;
    virtual juce::String getRevisionText() const;
    virtual juce::String getHelpText() const;

    /** Back to the first package; the package count stays. */
    virtual void rewind();

    /** How many NextPackageRequests have been answered since the last rewind. */
    int getPackagesHandedOut() const noexcept { return nextIndex; }

private:
    juce::String getProductSentence() const;
    juce::uint8 getModelId() const;

    controller::ControllerIF* controller;
    int nextIndex = 0;
    int packageCount = 0;
    juce::uint32 bytesConsumed = 0;
    FirmwareBaseClass* firmware;
    const juce::uint8* cursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Model)
};

} // namespace model
