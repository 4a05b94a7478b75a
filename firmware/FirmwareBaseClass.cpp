/*
 * Keeps and hands out the description of a firmware image; the constructor takes only the texts
 * and the revision, so getData gives nullptr and getSize gives 0 until a derived class sets
 * imageData and imageSize.
 */
#include "firmware/FirmwareBaseClass.h"

FirmwareBaseClass::FirmwareBaseClass (juce::String productNameToUse, juce::String versionToUse,
                                      int revisionToUse)
    : productName (std::move (productNameToUse))
    , version (std::move (versionToUse))
    , revision (revisionToUse)
{
}

FirmwareBaseClass::~FirmwareBaseClass() = default;

const juce::uint8* FirmwareBaseClass::getData() const
{
    return imageData;
}

int FirmwareBaseClass::getSize() const
{
    // The cast checks nothing, so whoever sets imageSize must keep it within the range of int.
    return static_cast<int> (imageSize);
}

juce::String FirmwareBaseClass::getProductName() const
{
    return productName;
}

void FirmwareBaseClass::setProductName (juce::String newProductName)
{
    productName = std::move (newProductName);
}

juce::String FirmwareBaseClass::getVersion() const
{
    return version;
}

int FirmwareBaseClass::getRevision() const
{
    return revision;
}

void FirmwareBaseClass::setTag (int newTag)
{
    tag = newTag;
}

int FirmwareBaseClass::getTag() const
{
    return tag;
}
