#pragma once

#include <cstdint>

// The records that the interfaces of the system carry (see zbserver/interfaces/*.xml for their
// bus form). Strings are NUL-terminated wide texts and may be null. Who owns them:
// - a record received from an [out] argument: the receiver; every string and array was made
//   with platform::CoTaskMemAlloc and is released with platform::CoTaskMemFree (the fromIdl
//   conversions do it when called with owned = true);
// - a record built for an [in] argument: its builder, who made the strings with new[] (toIdl
//   conversions with owned = false) and releases them after the call (freeIdl* functions);
// - a record a server received as [in]: the bus stub that built it; the server only reads it.
// Only the conversions of IdlConversions.h touch the fields.

// RECORDING_STOPPED: active, but its changes are not being recorded for now (the core server
// tells why through the tray). CHECKOUT_LEFT_OUT: active and recorded, but a checkout of the
// user's own in the folder is left out (told through the tray too). Neither is ever saved.
enum tagIdlJobState : std::int32_t { ACTIVE = 0, PAUSED = 1, RECORDING_STOPPED = 2, CHECKOUT_LEFT_OUT = 3 };

enum tagIdlEventType : std::int32_t {
    IDL_FSEVENT_CHANGED = 0,
    IDL_FSEVENT_DELETED = 1,
    IDL_FSEVENT_CREATED = 2,
    IDL_FSEVENT_RENAMED = 3,
    IDL_FSEVENT_UNDEFINED = 4
};

struct tagIdlTrackingOptions {
    char trackHiddenFiles;     // sent as 0, ignored on receipt
    char trackRecursively;
    char isFallbackInclude;
    std::int32_t filterListSize;  // sent as 0, ignored on receipt
    wchar_t* codedFilterList;  // the user rules; null means no list
};

struct tagIdlTrackingJob {
    std::int32_t id;  // 0 means no job
    wchar_t* path;
    tagIdlJobState state;
    std::int32_t trackedSince;     // sent as 0, ignored on receipt
    std::int32_t lastTimeTracked;  // sent as 0, ignored on receipt
    tagIdlTrackingOptions options;
};

struct tagIdlErrorData {
    wchar_t* errorMsg;
    std::int32_t errorCode;  // 0 = success
};

struct tagIdlFSEvent {
    tagIdlEventType type;
    wchar_t* file;
    wchar_t* newFile;
    std::int32_t timestamp;  // seconds since 1970-01-01 UTC
    char transformed;
    std::int32_t serial;
};

struct tagIdlRevisionInfo {
    std::int32_t revision;
    std::int64_t date;  // seconds since 1970-01-01 UTC
    std::int32_t status;
    wchar_t* infoText;
    wchar_t* message;
    wchar_t* extraText;  // sent as null, ignored on receipt
    wchar_t* codedEntryList;
};

struct tagIdlTrackedObject {
    wchar_t* path;
    wchar_t* companionPath;  // the core server's; carried back unchanged
    tagIdlRevisionInfo revisionInfo;
};

struct tagIdlTag {
    std::int32_t revision;
    wchar_t* name;
};
