#include "watchpost/EventChunkFilter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"

namespace {

const wchar_t* const FILTER_SOURCE = L"EventChunkFilter::filterEventChunk";
const wchar_t* const RENAME_SOURCE = L"EventChunkFilter::visitRenamedEvent";

Logger& log()
{
    return *Logger::getInstance();
}

void drop(FSEvent* event)
{
    if (event != nullptr && event->isDefined()) {
        event->transformToUndefined();
    }
}

std::wstring wide(const std::string& path)
{
    return platform::fromUtf8(path);
}

bool isDirectory(const std::string& path)
{
    return FileLocation(wide(path)).isDirectory();
}

// What an item that left its path and is there again amounts to: a file has new content; a
// folder may have lost or gained items meanwhile, which only its creation has the core server
// compare with what it recorded (a change of a folder tells it nothing).
FSEvent::EventType returnedType(const std::string& path)
{
    return isDirectory(path) ? FSEvent::CREATED : FSEvent::CHANGED;
}

bool isOnDisk(const std::string& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// The path as FileLocation writes it (no trailing slashes), in UTF-8.
std::string normalized(const std::wstring& path)
{
    return platform::toUtf8(FileLocation(path).getLocalPath());
}

} // namespace

EventChunkFilter::EventChunkFilter() : emptyEvent(FSEvent::createUndefinedEvent()) {}

void EventChunkFilter::filterEventChunk(AbstractChunkDispatcher::Chunk& events)
{
    chunk = &events;
    for (QueuedEvent& queued : events) {
        FSEvent& event = queued.event;
        if (log().writes(Logger::LEVEL_EVENT_FINAL)) {
            log().eventFinalf(FILTER_SOURCE, L"serial %d event-type %d file '%s' newfile '%s'", event.getSerial(),
                              static_cast<int>(event.getType()), event.getFile().c_str(), event.getNewFile().c_str());
        }
        event.accept(*this);
    }
}

FSEvent& EventChunkFilter::findChunkEvent(const std::wstring& path)
{
    const std::string wanted = platform::toUtf8(path);
    if (chunk != nullptr) {
        for (QueuedEvent& queued : *chunk) {
            if (queued.event.getFileUtf8() == wanted || queued.event.getNewFileUtf8() == wanted) {
                return queued.event;
            }
        }
    }
    return emptyEvent;
}

bool EventChunkFilter::isUnderDeletedLocation(const std::wstring& path)
{
    return !deletedLocations.empty() && isUnderDeletedLocation(normalized(path));
}

// Looks up each folder above the path instead of testing every deletion: a burst deletes
// thousands of items, and every event of the chunk asks.
bool EventChunkFilter::isUnderDeletedLocation(const std::string& location)
{
    if (deletedLocations.empty())
        return false;
    std::string folder;
    for (std::size_t slash = location.find('/'); slash != std::string::npos && slash + 1 < location.size();
         slash = location.find('/', slash + 1)) {
        folder.assign(location, 0, slash == 0 ? 1 : slash);
        if (deletedLocations.contains(folder))
            return true;
    }
    return false;
}

bool EventChunkFilter::isPresent(PathState state)
{
    return state == PathState::Existing || state == PathState::Created ||
           state == PathState::MovedIn;
}

void EventChunkFilter::visitChangedEvent(FSEvent& event)
{
    visitChangeOrCreation(event);
}

void EventChunkFilter::visitCreatedEvent(FSEvent& event)
{
    visitChangeOrCreation(event);
}

void EventChunkFilter::visitChangeOrCreation(FSEvent& event)
{
    const std::string path = event.getFileUtf8();
    if (isUnderDeletedLocation(normalizedOf(path))) {
        event.transformToUndefined();
        return;
    }
    auto seen = seenPaths.find(path);
    if (seen == seenPaths.end()) {
        claim(path, event.getType() == FSEvent::CHANGED ? PathState::Existing : PathState::Created,
              &event);
        return;
    }
    PathRecord& record = seen->second;
    switch (record.state) {
    case PathState::Deleted:
        // A writer that closes a file after deleting it (a database dropping its log at close)
        // is reported changing a name that is gone: only a creation brings the item back.
        if (event.getType() == FSEvent::CHANGED && !isOnDisk(path)) {
            event.transformToUndefined();
            break;
        }
        recreate(event, record);
        break;
    case PathState::MovedOut:
        // Renamed away, then a new item took the name.
        event.transformToCreated(false);
        record = {PathState::Created, &event, nullptr};
        break;
    default:
        // The item is there already: the first report of it stands for this one.
        event.transformToUndefined();
        break;
    }
}

// A path that the chunk deleted is there again. A file keeps its history as a change; a folder
// is reported deleted and created, so the core server also forgets the items it held.
void EventChunkFilter::recreate(FSEvent& event, PathRecord& record)
{
    const std::string path = event.getFileUtf8();
    forgetDeletedLocation(path);
    if (returnedType(path) == FSEvent::CREATED) {
        event.transformToCreated(false);
        const bool deletionKept = record.event != nullptr && record.event->isDefined();
        record = {PathState::Created, &event, deletionKept ? record.event : nullptr};
    } else {
        drop(record.event);
        event.transformToChanged(false);
        record = {PathState::Existing, &event, nullptr};
    }
    log().eventFinalf(FILTER_SOURCE, L"serial %d recreates deleted '%s' => event-type %d",
                      event.getSerial(), wide(path).c_str(), static_cast<int>(event.getType()));
}

void EventChunkFilter::visitDeletedEvent(FSEvent& event)
{
    const std::string path = event.getFileUtf8();
    if (isUnderDeletedLocation(normalizedOf(path))) {
        event.transformToUndefined();
        return;
    }
    auto seen = seenPaths.find(path);
    if (seen == seenPaths.end()) {
        claim(path, PathState::Deleted, &event);
        addDeletedLocation(path);
        dropDeletionsBelow(path);
        return;
    }
    PathRecord& record = seen->second;
    if (!isPresent(record.state)) {
        event.transformToUndefined(); // gone already
        return;
    }
    // The item was there and is gone at the end: the deletion is what counts.
    if (record.state == PathState::MovedIn) {
        reportOldPathGone(*record.event);
    } else {
        drop(record.event);
    }
    if (record.replacedDeletion != nullptr) {
        event.transformToUndefined();
        record = {PathState::Deleted, record.replacedDeletion, nullptr};
    } else {
        record = {PathState::Deleted, &event, nullptr};
    }
    addDeletedLocation(path);
    dropDeletionsBelow(path);
}

// A folder's removal reports its items first: the folder's deletion takes them along, so the
// core server records one deletion instead of one per item.
void EventChunkFilter::dropDeletionsBelow(const std::string& folder)
{
    const std::string below = folder + "/";
    for (auto item = seenPaths.lower_bound(below); item != seenPaths.end() && item->first.starts_with(below);
         ++item) {
        PathRecord& record = item->second;
        if (record.state == PathState::Deleted && record.event != nullptr && record.event->isDefined() &&
            record.event->getType() == FSEvent::DELETED && record.event->getFileUtf8() == item->first) {
            record.event->transformToUndefined();
        }
    }
}

void EventChunkFilter::visitRenamedEvent(FSEvent& event)
{
    const std::string oldPath = event.getFileUtf8();
    const std::string newPath = event.getNewFileUtf8();
    const bool oldSeen = seenPaths.count(oldPath) != 0;
    const auto newRecord = seenPaths.find(newPath);
    const bool newSeen = newRecord != seenPaths.end();

    if (newSeen && isPresent(newRecord->second.state)) {
        renameOntoPresentPath(event, oldSeen);
    } else {
        renameOntoFreePath(event, newSeen);
    }
}

// The rename's new path already holds an item that the chunk reports.
void EventChunkFilter::renameOntoPresentPath(FSEvent& event, bool oldSeen)
{
    const int serial = event.getSerial();
    const std::string oldPath = event.getFileUtf8();
    const std::string newPath = event.getNewFileUtf8();
    if (!oldSeen) {
        FSEvent& found = findChunkEvent(wide(newPath));
        log().eventFinalf(RENAME_SOURCE, L"serial %d new serial %d new file %s", serial,
                          found.getSerial(), found.getFile().c_str());
        if (found.getType() == FSEvent::CHANGED && isDirectory(found.getFileUtf8())) {
            log().eventFinalf(RENAME_SOURCE,
                              L"serial %d has recent new and is dir => transform new event to "
                              L"undefined",
                              serial);
            found.transformToUndefined();
            claim(oldPath, PathState::MovedOut, &event);
            claim(newPath, PathState::MovedIn, &event);
        } else {
            log().eventFinalf(RENAME_SOURCE,
                              L"serial %d has recent new and is file => transform delete", serial);
            event.transformToDeleted(false);
            claim(oldPath, PathState::Deleted, &event);
        }
        return;
    }
    PathRecord& oldRecord = seenPaths.at(oldPath);
    switch (oldRecord.state) {
    case PathState::Existing:
        // An item the core server knows is gone: report its deletion.
        log().eventFinalf(RENAME_SOURCE, L"serial %d has recent old and new => transform delete",
                          serial);
        drop(oldRecord.event);
        event.transformToDeleted(false);
        oldRecord = {PathState::Deleted, &event, nullptr};
        break;
    case PathState::MovedIn:
        log().eventFinalf(RENAME_SOURCE,
                          L"serial %d has recent old and new => renamed item %s is gone", serial,
                          oldRecord.event->getFile().c_str());
        reportOldPathGone(*oldRecord.event);
        event.transformToUndefined();
        oldRecord = {PathState::MovedOut, nullptr, nullptr};
        break;
    default:
        log().eventFinalf(RENAME_SOURCE,
                          L"serial %d has recent old and new => transform to undefined", serial);
        event.transformToUndefined();
        break;
    }
}

// The rename's new path holds nothing the chunk reports: it was never seen, or its item was
// deleted or renamed away earlier in the chunk.
void EventChunkFilter::renameOntoFreePath(FSEvent& event, bool newSeen)
{
    const int serial = event.getSerial();
    const std::string oldPath = event.getFileUtf8();
    const std::string newPath = event.getNewFileUtf8();

    FSEvent* replacedDeletion = nullptr;
    bool newKnownToServer = false;
    if (newSeen && seenPaths.at(newPath).state == PathState::Deleted) {
        PathRecord& newRecord = seenPaths.at(newPath);
        forgetDeletedLocation(newPath);
        if (isDirectory(newPath) && newRecord.event != nullptr && newRecord.event->isDefined()) {
            replacedDeletion = newRecord.event;
        } else {
            // The name is taken again at the end: its deletion is withdrawn.
            drop(newRecord.event);
            newKnownToServer = true;
        }
        log().eventFinalf(RENAME_SOURCE, L"serial %d takes the name of deleted %s", serial,
                          wide(newPath).c_str());
    }

    const auto oldRecord = seenPaths.find(oldPath);
    if (oldRecord == seenPaths.end()) {
        if (!newSeen) {
            log().eventFinalf(RENAME_SOURCE, L"serial %d has no new or old", serial);
        }
        claim(oldPath, PathState::MovedOut, &event);
        claim(newPath, PathState::MovedIn, &event, replacedDeletion);
        return;
    }
    switch (oldRecord->second.state) {
    case PathState::Existing:
        // A known item moves: keep the rename, it carries the item's history and content.
        log().eventFinalf(RENAME_SOURCE, L"serial %d has recent old change => keep rename", serial);
        drop(oldRecord->second.event);
        claim(oldPath, PathState::MovedOut, &event);
        claim(newPath, PathState::MovedIn, &event, replacedDeletion);
        break;
    case PathState::MovedIn: {
        // Renamed twice: the first rename goes straight to the final name.
        FSEvent& first = *oldRecord->second.event;
        const std::string origin = first.getFileUtf8();
        log().eventFinalf(RENAME_SOURCE, L"serial %d continues serial %d from %s", serial,
                          first.getSerial(), wide(origin).c_str());
        if (origin == newPath) {
            first = FSEvent(returnedType(origin), wide(origin), L"", first.getTimestamp(), first.getSerial(), true);
            claim(origin, PathState::Existing, &first);
        } else {
            first = FSEvent(FSEvent::RENAMED, wide(origin), wide(newPath), first.getTimestamp(),
                            first.getSerial(), true);
            claim(newPath, PathState::MovedIn, &first, replacedDeletion);
        }
        // The first rename may have replaced an item of the middle name, which is gone now:
        // its deletion is reported (the core server records nothing where there was none).
        event.transformToDeleted(false);
        oldRecord->second = {PathState::Deleted, &event, nullptr};
        break;
    }
    default:
        if (!newSeen) {
            log().eventFinalf(RENAME_SOURCE, L"serial %d has recent old => transform to create",
                              serial);
        }
        if (newKnownToServer && returnedType(newPath) == FSEvent::CHANGED) {
            event.transformToChanged(true);
            claim(newPath, PathState::Existing, &event);
        } else {
            event.transformToCreated(true);
            claim(newPath, PathState::Created, &event, replacedDeletion);
        }
        break;
    }
}

// `rename` brought an item to a name that is now gone again: what remains to report is that
// the item left its old name. If that name has meanwhile been taken by a new item, the two
// together are a change of it.
void EventChunkFilter::reportOldPathGone(FSEvent& rename)
{
    const std::string origin = rename.getFileUtf8();
    const auto originRecord = seenPaths.find(origin);
    if (originRecord != seenPaths.end() && originRecord->second.event != &rename &&
        originRecord->second.state == PathState::Created &&
        originRecord->second.replacedDeletion == nullptr &&
        originRecord->second.event != nullptr) {
        rename.transformToUndefined();
        if (returnedType(origin) == FSEvent::CHANGED)
            originRecord->second.event->transformToChanged(false);
        originRecord->second.state = PathState::Existing;
        return;
    }
    rename.transformToDeleted(false);
    if (originRecord != seenPaths.end() && originRecord->second.event == &rename) {
        originRecord->second = {PathState::Deleted, &rename, nullptr};
    }
}

void EventChunkFilter::claim(const std::string& path, PathState state, FSEvent* event,
                             FSEvent* replacedDeletion)
{
    seenPaths[path] = PathRecord{state, event, replacedDeletion};
}

void EventChunkFilter::addDeletedLocation(const std::string& path)
{
    deletedLocations.insert(normalizedOf(path));
}

void EventChunkFilter::forgetDeletedLocation(const std::string& path)
{
    deletedLocations.erase(normalizedOf(path));
}

// FileLocation drops a URL's scheme and trailing slashes; a plain path without a trailing slash,
// what the watcher sends, is taken as it is.
std::string EventChunkFilter::normalizedOf(const std::string& path)
{
    if (!path.empty() && path.back() != '/' && path.starts_with('/'))
        return path;
    return normalized(wide(path));
}
