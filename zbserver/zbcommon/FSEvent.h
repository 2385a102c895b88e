#pragma once

#include "platform/base/TimeBuffer.h"

#include <cstdint>
#include <string>

class FSEventVisitor;

// One file-system event. Serials come from the process's one counter, so they order all
// events of the process by creation; copies keep the serial and stand for the same event.
// The paths are kept as UTF-8: a burst holds hundreds of thousands of events, and a wide
// character takes four bytes. The wide getters convert; the UTF-8 ones do not.
class FSEvent {
public:
    // Numbered as the interface records number them.
    enum EventType : std::int32_t { CHANGED = 0, DELETED = 1, CREATED = 2, RENAMED = 3, UNDEFINED = 4 };
    using Timestamp = platform::TimeBuffer;

    // Draws the next serial.
    FSEvent(EventType type, const std::wstring& file, const std::wstring& newfile,
            const Timestamp& timestamp);
    // Rebuilds an event that already has its serial; draws none.
    FSEvent(EventType type, const std::wstring& file, const std::wstring& newfile,
            const Timestamp& timestamp, std::int32_t serial, bool transformed);

    static FSEvent createChangedEvent(const std::wstring& file, const Timestamp& timestamp);
    static FSEvent createChangedEvent(const std::wstring& file);
    static FSEvent createDeletedEvent(const std::wstring& file);
    static FSEvent createCreatedEvent(const std::wstring& file, const Timestamp& timestamp);
    static FSEvent createCreatedEvent(const std::wstring& file);
    static FSEvent createRenamedEvent(const std::wstring& file, const std::wstring& newfile);
    static FSEvent createUndefinedEvent();

    bool isDefined() const { return type != UNDEFINED; }
    EventType getType() const { return type; }
    EventType getPreviousType() const { return previousType; }
    std::wstring getFile() const;
    std::wstring getNewFile() const;
    const std::string& getFileUtf8() const { return file; }
    const std::string& getNewFileUtf8() const { return newfile; }
    std::int32_t getSerial() const { return serial; }
    Timestamp getTimestamp() const { return timestamp; }
    bool isTransformed() const { return transformed; }

    void transformToChanged(bool useNewFile);
    void transformToDeleted(bool useNewFile);
    void transformToCreated(bool useNewFile);
    // Joins this deletion with the creation that followed it into one rename.
    void transformToRenamed(const FSEvent& createEvent);
    void transformToUndefined();

    void accept(FSEventVisitor& visitor);

private:
    void transformTo(EventType target, bool useNewFile);

    EventType type;
    EventType previousType;
    std::string file;
    std::string newfile;
    Timestamp timestamp;
    bool transformed;
    std::int32_t serial;
};
