/*
 * Builds file-system events, keeps their paths as UTF-8, and rewrites an event's type in place as
 * later stages merge or cancel events. The first constructor draws a serial from the process-wide
 * event counter, and the second restores a serial the event already has. Each transformation
 * records the replaced type in previousType and sets transformed. accept hands the current type to
 * the matching visitor operation.
 */
#include "zbcommon/FSEvent.h"

#include "zbcommon/FSEventVisitor.h"
#include "zbcommon/SerialCounter.h"
#include "platform/base/TextEncoding.h"

#include <cassert>

// previousType starts equal to type, so an untransformed event reports its own type as the
// previous one.
FSEvent::FSEvent(EventType type_, const std::wstring& file_, const std::wstring& newfile_,
                 const Timestamp& timestamp_)
    : type(type_), previousType(type_), file(platform::toUtf8(file_)), newfile(platform::toUtf8(newfile_)), timestamp(timestamp_),
      transformed(false), serial(SerialCounter::forEvents().next())
{
}

FSEvent::FSEvent(EventType type_, const std::wstring& file_, const std::wstring& newfile_,
                 const Timestamp& timestamp_, std::int32_t serial_, bool transformed_)
    : type(type_), previousType(type_), file(platform::toUtf8(file_)), newfile(platform::toUtf8(newfile_)), timestamp(timestamp_),
      transformed(transformed_), serial(serial_)
{
}

std::wstring FSEvent::getFile() const
{
    return platform::fromUtf8(file);
}

std::wstring FSEvent::getNewFile() const
{
    return platform::fromUtf8(newfile);
}

FSEvent FSEvent::createChangedEvent(const std::wstring& file, const Timestamp& timestamp)
{
    assert(!file.empty());
    return FSEvent(CHANGED, file, std::wstring(), timestamp);
}

FSEvent FSEvent::createChangedEvent(const std::wstring& file)
{
    return createChangedEvent(file, platform::currentTimeBuffer());
}

FSEvent FSEvent::createDeletedEvent(const std::wstring& file)
{
    assert(!file.empty());
    return FSEvent(DELETED, file, std::wstring(), platform::currentTimeBuffer());
}

FSEvent FSEvent::createCreatedEvent(const std::wstring& file, const Timestamp& timestamp)
{
    assert(!file.empty());
    return FSEvent(CREATED, file, std::wstring(), timestamp);
}

FSEvent FSEvent::createCreatedEvent(const std::wstring& file)
{
    return createCreatedEvent(file, platform::currentTimeBuffer());
}

FSEvent FSEvent::createRenamedEvent(const std::wstring& file, const std::wstring& newfile)
{
    assert(!file.empty());
    assert(!newfile.empty());
    return FSEvent(RENAMED, file, newfile, platform::currentTimeBuffer());
}

FSEvent FSEvent::createUndefinedEvent()
{
    // It has an empty path and a default timestamp, but it still draws a serial through the first
    // constructor.
    return FSEvent(UNDEFINED, std::wstring(), std::wstring(), Timestamp());
}

void FSEvent::transformToChanged(bool useNewFile)
{
    transformTo(CHANGED, useNewFile);
}

void FSEvent::transformToDeleted(bool useNewFile)
{
    transformTo(DELETED, useNewFile);
}

void FSEvent::transformToCreated(bool useNewFile)
{
    transformTo(CREATED, useNewFile);
}

void FSEvent::transformTo(EventType target, bool useNewFile)
{
    // For a rename, useNewFile makes the new path the only path, so RENAMED a→b turned into
    // CREATED becomes CREATED b. Without useNewFile, file keeps the old path and newfile is left
    // as it was.
    if (type == RENAMED && useNewFile) {
        file = newfile;
        newfile.clear();
    }
    // Transforming to the current type changes at most the path, and leaves transformed and
    // previousType as they were.
    if (type != target) {
        previousType = type;
        type = target;
        transformed = true;
    }
}

void FSEvent::transformToRenamed(const FSEvent& createEvent)
{
    assert(this->getType()==DELETED);
    assert(createEvent.getType()==CREATED);
    // The deletion's path stays in file and the creation's path becomes newfile, so deleting a and
    // then creating b gives RENAMED a→b. The timestamp and serial stay those of the deletion.
    previousType = DELETED;
    type = RENAMED;
    transformed = true;
    newfile = createEvent.file;
}

void FSEvent::transformToUndefined()
{
    if (type != UNDEFINED) {
        previousType = type;
        type = UNDEFINED;
        transformed = true;
    }
    file.clear();
    newfile.clear();
}

void FSEvent::accept(FSEventVisitor& visitor)
{
    switch (type) {
    case CHANGED: visitor.visitChangedEvent(*this); break;
    case DELETED: visitor.visitDeletedEvent(*this); break;
    case CREATED: visitor.visitCreatedEvent(*this); break;
    case RENAMED: visitor.visitRenamedEvent(*this); break;
    // Undefined events, such as those emptied by transformToUndefined, reach no visitor operation.
    case UNDEFINED: break;
    }
}
