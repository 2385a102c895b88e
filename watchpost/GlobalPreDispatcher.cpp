/*
 * Holds deletions in the base's chunk queue and matches each creation against them by item name. A
 * matched pair goes on as a rename, as the two events unchanged, or as a deletion and a creation
 * to two different jobs. Other events pass straight on. A rename onto a held deletion's path sends
 * that deletion on first. Deletions that no creation claims go to their target when their chunk is
 * dispatched.
 */
#include "watchpost/GlobalPreDispatcher.h"

#include <cstdint>

#include "watchpost/NullDispatcher.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"

namespace {

const wchar_t* const PRE_REGISTER_SOURCE = L"GlobalPreDispatcher::registerForDispatching";

// The receiver is the last stage named from here: the next stage passed with the event is always
// NullDispatcher.
void sendOn(const FSEvent& event, IEventDispatcher& receiver)
{
    receiver.registerForDispatching(event, NullDispatcher::instance());
}

std::wstring itemName(const std::wstring& path)
{
    return FileLocation(path).getFileName();
}

} // namespace

GlobalPreDispatcher::GlobalPreDispatcher(std::chrono::milliseconds hold, std::chrono::milliseconds maxDelay)
    : AbstractChunkDispatcher(hold, maxDelay)
{
}

GlobalPreDispatcher::~GlobalPreDispatcher()
{
    // Called in the derived destructor, while this class's dispatchQueue override is still the one
    // virtual calls reach.
    stop();
}

void GlobalPreDispatcher::registerForDispatching(const FSEvent& event, IEventDispatcher& target)
{
    Logger& logger = *Logger::getInstance();
    if (logger.writes(Logger::LEVEL_EVENT_RAW) && event.getFileUtf8().find(".log") == std::string::npos) {
        logger.eventRawf(PRE_REGISTER_SOURCE,
                                         L"Serial %d event-type %d file '%s' newfile '%s'",
                                         event.getSerial(), static_cast<int>(event.getType()),
                                         event.getFile().c_str(), event.getNewFile().c_str());
    }
    switch (event.getType()) {
    case FSEvent::DELETED:
        AbstractChunkDispatcher::registerForDispatching(event, target);
        break;
    case FSEvent::CREATED:
        pairCreation(event, target);
        break;
    case FSEvent::RENAMED:
        releaseDeletionRenamedOnto(event);
        sendOn(event, target);
        break;
    default:
        sendOn(event, target);
        break;
    }
}

bool GlobalPreDispatcher::pairsWith(const FSEvent& deleted, const FSEvent& created) const
{
    if (itemName(deleted.getFile()) != itemName(created.getFile())) {
        return false;
    }
    // Serials and seconds are compared as the differences of 32-bit numbers, so that a counter
    // that wrapped around still orders nearby events.
    const auto serialDelta = static_cast<std::int32_t>(static_cast<std::uint32_t>(created.getSerial()) -
                                                       static_cast<std::uint32_t>(deleted.getSerial()));
    const auto secondsDelta = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(created.getTimestamp().seconds) -
        static_cast<std::uint32_t>(deleted.getTimestamp().seconds));
    // Example: a deletion with serial 2147483647 and a creation with serial -2147483648 give an
    // unsigned difference of 1, so the creation still counts as later. The seconds difference, in
    // the same wrapped arithmetic, must also stay below 2000.
    return serialDelta > 0 && secondsDelta < 2000;
}

void GlobalPreDispatcher::pairCreation(const FSEvent& created, IEventDispatcher& target)
{
    {
        std::lock_guard lock(queueLock);
        // Only the first held deletion in queue order that pairs is used; any later matches stay
        // held.
        for (auto held = queue.begin(); held != queue.end(); ++held) {
            if (!pairsWith(held->event, created)) {
                continue;
            }
            IEventDispatcher& deletionTarget = *held->dispatcher;
            // A deletion whose dispatcher was forgotten, or that no job held, is routed to the
            // creation's target instead.
            IEventDispatcher& receiver =
                NullDispatcher::isNull(deletionTarget) ? target : deletionTarget;
            if (held->event.getFileUtf8() == created.getFileUtf8()) {
                // Deleted and created again: the item was replaced. The job's chunk makes of it
                // what the core server needs (a file's change, a folder brought up to date).
                sendOn(held->event, receiver);
                sendOn(created, receiver);
            } else if (!NullDispatcher::isNull(deletionTarget) && !NullDispatcher::isNull(target) &&
                       &deletionTarget != &target) {
                // Moved between two tracked folders: each job hears of its own side.
                sendOn(held->event, deletionTarget);
                sendOn(created, target);
            } else {
                FSEvent renamed = held->event;
                renamed.transformToRenamed(created);
                sendOn(renamed, receiver);
            }
            queue.erase(held);
            return;
        }
    }
    // No held deletion paired, so the creation goes on alone, after the queue lock is released.
    sendOn(created, target);
}

void GlobalPreDispatcher::releaseDeletionRenamedOnto(const FSEvent& renamed)
{
    std::lock_guard lock(queueLock);
    for (auto held = queue.begin(); held != queue.end(); ++held) {
        // Only the first held deletion on the rename's new path is released, to its own target.
        // The caller sends the rename after this returns, so the job hears of the deletion first.
        if (held->event.getFileUtf8() == renamed.getNewFileUtf8()) {
            sendOn(held->event, *held->dispatcher);
            queue.erase(held);
            return;
        }
    }
}

void GlobalPreDispatcher::dispatchQueue(Chunk& chunk)
{
    for (QueuedEvent& held : chunk) {
        // Deletions no creation claimed go to their recorded target; one whose dispatcher was
        // forgotten now goes to NullDispatcher and vanishes.
        sendOn(held.event, *held.dispatcher);
    }
}

void GlobalPreDispatcher::forgetDispatcher(const IEventDispatcher& dispatcher)
{
    // dispatchLock is taken before queueLock; a retargeted deletion can later still pair, and then
    // goes to the creation's target.
    std::lock_guard dispatching(dispatchLock);
    std::lock_guard lock(queueLock);
    for (QueuedEvent& held : queue) {
        if (held.dispatcher == &dispatcher) {
            held.dispatcher = &NullDispatcher::instance();
        }
    }
}

std::size_t GlobalPreDispatcher::heldDeletionCount()
{
    std::lock_guard lock(queueLock);
    return queue.size();
}
