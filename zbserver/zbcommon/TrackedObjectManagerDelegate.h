#pragma once

#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <cstdint>

// Acts on one tracked object of the core server: restore, view, export, tag, sync state.
// Every failure is a CommunicationException.
class TrackedObjectManagerDelegate : public AbstractComDelegate {
public:
    TrackedObjectManagerDelegate() = default;
    ~TrackedObjectManagerDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;
    std::wstring getName() const override;

    TrackedObjectRecord getTrackedObject(const FileLocation& path);
    // True when restored; otherwise `why`, when given, holds the core server's reason
    // (ErrorData::restoredInPart: a folder was restored only in part).
    bool restore(const TrackedObjectRecord& object, int revision, ErrorData* why = nullptr);
    bool restoreByRevisionDate(const TrackedObjectRecord& object, std::int64_t date, ErrorData* why = nullptr);
    FileLocation view(const TrackedObjectRecord& object, int revision);
    FileLocation viewByRevisionDate(const TrackedObjectRecord& object, std::int64_t date);
    bool exportRevision(const TrackedObjectRecord& object, int revision, const FileLocation& target);
    bool exportByRevisionDate(const TrackedObjectRecord& object, std::int64_t date, const FileLocation& target);
    bool addTag(const TrackedObjectRecord& object, const std::wstring& tag);
    // inSync is left as it was when the call fails. Virtual so that a view's model can be
    // tested without a core server.
    virtual ErrorData isInSync(const TrackedObjectRecord& object, bool& inSync);
};
