/*
 * Checks messages on their own and on their way through a listener. The first two tests build
 * messages directly and look at the number each class carries and at what equals makes of two
 * payloads. The delivery tests post to a RecordingListener and then run the message loop from the
 * test, because a posted message is handled or freed only once the loop turns. The helper classes
 * and functions in the anonymous namespace supply messages with arbitrary tags, messages that
 * report their own destruction, and byte arrays for packages.
 */
#include "message/Messages.h"
#include "support/MessageLoop.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace message;

namespace
{
using Ptr = juce::ReferenceCountedObjectPtr<BaseMessage>;

/** A message of this system's shape with any tag, to show what handlers do with tags nobody owns. */
class ForeignTagMessage final : public BaseMessage
{
public:
    // The cast lets through numbers that no enumerator has, such as 1000 or -1.
    explicit ForeignTagMessage (int tag)
        : BaseMessage (static_cast<MessageType> (tag))
    {
    }
};

/** Counts its own destructions, so a test can tell when the framework let go of it. */
class CountedMessage final : public BaseMessage
{
public:
    // Keeps a reference to the caller's counter, so the counter has to outlive the message,
    // including any time it spends in the queue.
    explicit CountedMessage (int& destroyedCounter)
        : BaseMessage (MessageType::HelpRequest)
        , destroyed (destroyedCounter)
    {
    }
    ~CountedMessage() override { ++destroyed; }

private:
    int& destroyed;
};

// Takes ints so that callers can write plain hex literals; the cast keeps the low eight bits, so
// 0xf0 is stored as 240.
juce::Array<juce::uint8> bytes (std::initializer_list<int> values)
{
    juce::Array<juce::uint8> result;
    for (auto v : values)
        result.add (static_cast<juce::uint8> (v));
    return result;
}
} // namespace

TEST (MessageTags, EveryClassCarriesItsFixedTag)
{
    // Each Ptr holds a reference, so the messages live until the table goes out of scope and need
    // no delete. The numbers are written out rather than taken from MessageType, so renumbering an
    // enumerator fails here.
    const std::pair<Ptr, int> cases[] = {
        { new HelpRequest(), 0 },
        { new HelpResponse ("h"), 1 },
        { new CloseRequest(), 2 },
        { new UpdateRequest(), 3 },
        { new ProductInfoRequest(), 4 },
        { new ProductInfoResponse ("p"), 5 },
        { new UpdateButtonEnable(), 6 },
        { new UpdateButtonDisable(), 7 },
        { new TextMessage ("t"), 10 },
        { new NextPackageRequest(), 11 },
        { new NextPackageResponse (0, 1, {}), 12 },
        { new ProgressUpdate (0.5), 13 },
        { new ModelIdRequest(), 14 },
        { new ModelIdResponse (0x1b), 15 },
        { new SVNUpdate (675, svnSourceImage), 16 },
        { new SVNNumberRequest(), 17 },
        { new DeviceNotFound(), 19 },
        { new DeviceFound ("d"), 20 },
        { new UpdateStatus (1), 21 },
        { new StopConfirmationRequest(), 22 },
    };

    for (auto& [message, tag] : cases)
        EXPECT_EQ (static_cast<int> (message->getType()), tag) << testing_support::describe (*message);

    // The two source values are pinned too; the SVNUpdate rows of the equality test pass them as
    // plain 2 and 3.
    EXPECT_EQ (svnSourceDevice, 2);
    EXPECT_EQ (svnSourceImage, 3);
}

TEST (MessageEquality, PayloadsAreComparedOnlyWithinOneClass)
{
    // NaN is unequal even to itself, so two messages built from this one value are expected to
    // differ.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* what;
        Ptr a, b;
        bool equal;
    };

    // Most unequal rows change a single thing, so a failure points at the field that was not
    // compared. 1.0000000000000002 is the next double after 1.0, which rules out a comparison with
    // a tolerance.
    const Case cases[] = {
        { "same payload-less class", new HelpRequest(), new HelpRequest(), true },
        { "different payload-less classes", new HelpRequest(), new CloseRequest(), false },
        { "different classes, same text", new HelpResponse ("x"), new TextMessage ("x"), false },
        { "texts equal", new TextMessage ("Status"), new TextMessage ("Status"), true },
        { "texts differ in letter case", new TextMessage ("status"), new TextMessage ("Status"), false },
        { "device names differ by a trailing blank", new DeviceFound ("Orlix"), new DeviceFound ("Orlix "),
          false },
        { "empty texts", new ProductInfoResponse (""), new ProductInfoResponse (juce::String()), true },
        { "progress equal", new ProgressUpdate (1.0), new ProgressUpdate (1.0), true },
        { "progress one ulp apart", new ProgressUpdate (1.0), new ProgressUpdate (1.0000000000000002),
          false },
        { "NaN progress", new ProgressUpdate (nan), new ProgressUpdate (nan), false },
        { "close requests, neither confirmed", new CloseRequest(), new CloseRequest (false), true },
        { "a confirmed and an unconfirmed close", new CloseRequest (true), new CloseRequest(), false },
        { "status equal", new UpdateStatus (1), new UpdateStatus (1), true },
        { "status differs", new UpdateStatus (0), new UpdateStatus (1), false },
        { "model id differs", new ModelIdResponse (0x1b), new ModelIdResponse (0x1c), false },
        { "revision and source equal", new SVNUpdate (675, 2), new SVNUpdate (675, 2), true },
        { "source differs", new SVNUpdate (675, 2), new SVNUpdate (675, 3), false },
        { "revision differs", new SVNUpdate (675, 2), new SVNUpdate (676, 2), false },
        { "packages equal", new NextPackageResponse (1, 367, bytes ({ 0xf0, 0x01, 0xf7 })),
          new NextPackageResponse (1, 367, bytes ({ 0xf0, 0x01, 0xf7 })), true },
        { "packages of different lengths", new NextPackageResponse (1, 367, bytes ({ 0xf0, 0xf7 })),
          new NextPackageResponse (1, 367, bytes ({ 0xf0, 0x00, 0xf7 })), false },
        { "packages differ in one byte", new NextPackageResponse (1, 367, bytes ({ 0xf0, 0x01, 0xf7 })),
          new NextPackageResponse (1, 367, bytes ({ 0xf0, 0x02, 0xf7 })), false },
        { "two empty packages", new NextPackageResponse (367, 367, {}),
          new NextPackageResponse (367, 367, {}), true },
        { "index differs", new NextPackageResponse (367, 367, {}), new NextPackageResponse (368, 367, {}),
          false },
        { "count differs", new NextPackageResponse (0, 367, {}), new NextPackageResponse (0, 366, {}),
          false },
    };

    for (auto& c : cases)
    {
        // Asked in both directions, since equals runs on the left-hand object and nothing in the
        // language makes the answer symmetric.
        EXPECT_EQ (c.a->equals (*c.b), c.equal) << c.what;
        EXPECT_EQ (c.b->equals (*c.a), c.equal) << c.what << " (reversed)";
    }
}

TEST (MessageDelivery, MessagesFromAnotherThreadArriveInOrderOnTheMessageThread)
{
    testing_support::RecordingListener receiver;
    // Declared before checker, and so destroyed after it, because checker keeps a pointer to it.
    std::vector<bool> onMessageThread;

    struct Checker : testing_support::RecordingListener
    {
        std::vector<bool>* flags = nullptr;
        void handle (const BaseMessage& m) override
        {
            // The flag is stored before the base class records the message, so once 500 messages
            // are counted as received, 500 flags are there as well.
            flags->push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
            RecordingListener::handle (m);
        }
    } checker;
    // Must be set before the first post: handle uses the pointer without a null check.
    checker.flags = &onMessageThread;

    constexpr int count = 500;
    testing_support::OtherThread poster (
        [&checker]
        {
            // The values run 0, 0.002, 0.004 up to 0.998, all different, so a swapped, lost or
            // repeated message shows up in the comparison below.
            for (int i = 0; i < count; ++i)
                checker.post (new ProgressUpdate (i / double (count)));
        });

    // An assertion rather than an expectation, because the loop below indexes received up to count
    // - 1.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return checker.received.size() == count; }));

    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (checker.received[(size_t) i]->equals (ProgressUpdate (i / double (count)))) << i;

    EXPECT_EQ (std::count (onMessageThread.begin(), onMessageThread.end(), true), count);
}

TEST (MessageDelivery, MessageForADestroyedListenerIsFreedWithoutAHandler)
{
    // Lives outside the inner block because the message is destroyed only after the listener,
    // while the loop is pumped.
    int destroyed = 0;
    {
        testing_support::RecordingListener shortLived;
        shortLived.post (new CountedMessage (destroyed));
        // Posting only queues the message; the loop has not run yet, so it is still alive when the
        // listener goes out of scope.
        EXPECT_EQ (destroyed, 0);
    }

    testing_support::pumpMessages (50);
    EXPECT_EQ (destroyed, 1);
}

TEST (MessageDelivery, ForeignTagsReachTheHandlerAndNothingElseBreaks)
{
    testing_support::RecordingListener receiver;
    // 8, 9 and 18 are gaps in the tag table above, 23 is one past its highest entry, and 1000 and
    // -1 lie far outside it.
    for (int tag : { 8, 9, 18, 23, 1000, -1 })
        receiver.post (new ForeignTagMessage (tag));

    // The 6 is the number of tags in the list above and has to change with it.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return receiver.received.size() == 6; }));
    EXPECT_EQ (receiver.log(),
               (std::vector<std::string> { "Tag8", "Tag9", "Tag18", "Tag23", "Tag1000", "Tag-1" }));
}
