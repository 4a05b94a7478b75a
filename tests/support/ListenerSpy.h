#pragma once

#include "controller/ControllerIF.h"
#include "message/Listener.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace testing_support
{

/** "ProgressUpdate(0.6)", "TextMessage(\"...\")", "NextPackageResponse(3, 367, 599 bytes)" and so on. */
std::string describe (const message::BaseMessage& message);

/** When a spy records a message. */
enum class RecordMode
{
    onDelivery, ///< records what the real message loop delivers
    onPost      ///< records at post time, without queueing: for tests that call handle directly
};

namespace detail
{
template <typename Interface>
struct ConstructionProbe final : Interface
{
    using Interface::Interface;
    void handle (const message::BaseMessage&) override {}
};

/** Whether the interface keeps a controller to post to (the view's and the downloader's do). */
template <typename Interface>
constexpr bool keepsController =
    std::is_constructible_v<ConstructionProbe<Interface>, controller::ControllerIF*>;
} // namespace detail

/** Stands in for a component behind its listener interface (any of them: the view's, the model's, the
    downloader's, the controller's, or the bare message::Listener) and keeps every message that reaches it,
    in order, so a test can compare the sequence. It posts nothing itself, so an interface that keeps a
    controller gets none.
*/
template <typename Interface>
class ListenerSpy : public Interface
{
public:
    using Mode = RecordMode;
    using Ptr = juce::ReferenceCountedObjectPtr<message::BaseMessage>;

    explicit ListenerSpy (RecordMode modeToUse = RecordMode::onDelivery)
        : ListenerSpy (std::bool_constant<detail::keepsController<Interface>>(), modeToUse)
    {
    }

    void post (message::BaseMessage* message) override
    {
        if (mode == RecordMode::onPost)
            record (message);
        else
            Interface::post (message);
    }

    void handle (const message::BaseMessage& message) override
    {
        // Keeping a reference only extends the delivered object's life; it is never changed.
        record (const_cast<message::BaseMessage*> (&message));
    }

    /** Called with each message as it is recorded: for a journal shared by several spies. */
    std::function<void (const message::BaseMessage&)> onRecord;

    /** The recorded messages, each kept alive by a reference. */
    std::vector<Ptr> received;

    /** One line per recorded message, as describe() writes it. */
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        for (auto& m : received)
            lines.push_back (describe (*m));
        return lines;
    }

    void clear() { received.clear(); }

    template <typename MessageClass>
    const MessageClass& at (size_t index) const
    {
        return dynamic_cast<const MessageClass&> (*received.at (index));
    }

private:
    ListenerSpy (std::true_type, RecordMode modeToUse)
        : Interface (nullptr)
        , mode (modeToUse)
    {
    }

    ListenerSpy (std::false_type, RecordMode modeToUse)
        : mode (modeToUse)
    {
    }

    void record (message::BaseMessage* message)
    {
        received.emplace_back (message);
        if (onRecord)
            onRecord (*message);
    }

    const RecordMode mode;
};

} // namespace testing_support
