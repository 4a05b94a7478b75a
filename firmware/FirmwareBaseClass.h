#pragma once

#include <juce_core/juce_core.h>

/** Describes a firmware image that lives elsewhere: its address, its length, the pedal model it is for,
    its version text and its revision. It never owns, copies or frees the image bytes.

    Read by the model on the message thread; nothing changes it after construction in this program.

    There is no virtual destructor: an owner deletes a descriptor through its concrete type. The destructor
    is protected so that deleting through this base does not compile.
*/
class FirmwareBaseClass
{
public:
    FirmwareBaseClass (juce::String productName, juce::String version, int revision);

    virtual const juce::uint8* getData() const;

    /** The image length, narrowed to 32 bits as the callers take it. */
    virtual int getSize() const;

    virtual juce::String getProductName() const;
    virtual void setProductName (juce::String newProductName);
    virtual juce::String getVersion() const;
    virtual int getRevision() const;
    virtual void setTag (int newTag);
    virtual int getTag() const;

protected:
    ~FirmwareBaseClass();

    const juce::uint8* imageData = nullptr;
    juce::int64 imageSize = 0;
    juce::String productName;
    juce::String version;
    int revision;
    int tag = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareBaseClass)
};
