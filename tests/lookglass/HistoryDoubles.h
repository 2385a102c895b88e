/*
 * Test doubles for the history model: a helper that builds RevisionInfo values from short entry
 * descriptions, and three delegates that answer from public fields a test fills in beforehand.
 * ScriptedBrowser serves a fixed newest-first revision list and a tag map, records which path the
 * revisions were asked for, and throws CommunicationException from every call once `unreachable`
 * is set. ScriptedJobs reports one job rooted at a settable path. ScriptedObjects answers sync
 * questions by file name, counts them and throws for names listed as failing.
 */
#pragma once

// In-process stand-ins for the core server's delegates, for the history model's logic. The
// worker calls and the list models meet the fake server process or the real stand-in instead.
#include "zbcommon/CommunicationException.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace lookglasstest {

// Tests give this message to the revisions they want as points in tagged-only mode; revisions with
// the default message are not points there.
constexpr const wchar_t* TAG_MESSAGE = L"6:property changed";

// Brace-initialized in field order, so {L"/docs", 2, L"/src", 3} is an entry for /docs with action
// 2, copied from /src at revision 3, and {L"/wc/x.txt", 2, L"", 0, L"/repo/src/x.txt"} gives only
// a repository path.
struct EntryData {
    std::wstring path;
    int action = 1;
    std::wstring copyFromPath = {};
    int copyFromRevision = 0;
    std::wstring repositoryPath = {}; // the path when empty
};

// Every revision has the author "ann" and version 0. A copy source is set only when a copy
// revision or a copy path is given, so a plain {path, action} entry has none. The repository
// location falls back to the local path.
inline RevisionInfo revision(int number, std::int64_t date, std::initializer_list<EntryData> entries,
                             const std::wstring& message = L"1:modified")
{
    RevisionInfo info(L"ann", message, number, date, 0);
    for (const EntryData& wanted : entries) {
        RevisionEntry entry(FileLocation(wanted.path),
                            FileLocation(wanted.repositoryPath.empty() ? wanted.path : wanted.repositoryPath), wanted.action);
        if (wanted.copyFromRevision != 0 || !wanted.copyFromPath.empty())
            entry.setCopyFrom(FileLocation(wanted.copyFromPath), wanted.copyFromRevision);
        info.getEntries().push_back(entry);
    }
    return info;
}

// Answers with the history it holds; `newestFirst` as the core server delivers it.
class ScriptedBrowser : public RepositoryBrowserDelegate {
public:
    std::vector<RevisionInfo> newestFirst;
    DirectoryTagMap tags;
    std::set<std::wstring> foldersInHistory;
    bool unreachable = false;
    std::wstring revisionsAskedFor;

    // Tags are keyed by revision and then by location, and each stores its own revision number
    // with the text; a second tag for the same revision and path replaces the first.
    void addTag(int revisionNumber, const std::wstring& path, const std::wstring& text)
    {
        tags[revisionNumber][FileLocation(path)] = {revisionNumber, text};
    }

    TrackedObjectRecord getTrackedObject(const FileLocation& path) override
    {
        failWhenUnreachable();
        return TrackedObjectRecord(path.toString());
    }
    // The revisions are appended to `list`, not assigned, and the call always reports success; the
    // asked path is kept so a test can check which folder was queried.
    bool getAllDirectoryRevisions(const TrackedObjectRecord& object, std::vector<RevisionInfo>& list) override
    {
        failWhenUnreachable();
        revisionsAskedFor = object.getPath().toString();
        list.insert(list.end(), newestFirst.begin(), newestFirst.end());
        return true;
    }
    bool getAllDirectoryTags(const TrackedObjectRecord&, DirectoryTagMap& result) override
    {
        failWhenUnreachable();
        result = tags;
        return true;
    }
    // The revision argument is ignored: a path is a folder exactly when it is listed in
    // foldersInHistory.
    bool isDirectory(const TrackedObjectRecord& object, int) override
    {
        failWhenUnreachable();
        return foldersInHistory.contains(object.getPath().toString());
    }

private:
    void failWhenUnreachable()
    {
        if (unreachable)
            throw CommunicationException("Failed COM call", platform::hresult(0x80070005));
    }
};

class ScriptedJobs : public TrackingJobManagerDelegate {
public:
    explicit ScriptedJobs(const std::wstring& root) : root_(root) {}
    void setRoot(const std::wstring& root) { root_ = root; }
    // Whatever path is asked about, the answer is job 1 rooted at the current root, so a test that
    // uses another folder must call setRoot first.
    TrackingJob getTrackingForJob(const FileLocation&) override
    {
        TrackingJob job(1);
        job.setPath(FileLocation(root_));
        return job;
    }

private:
    std::wstring root_;
};

class ScriptedObjects : public TrackedObjectManagerDelegate {
public:
    std::set<std::wstring> outOfSync; // file names
    std::set<std::wstring> failing;   // file names whose question fails
    int questions = 0;

    // The question is counted before a failing name throws, and `inSync` is left unwritten in that
    // case.
    ErrorData isInSync(const TrackedObjectRecord& object, bool& inSync) override
    {
        ++questions;
        const std::wstring name = object.getPath().getFileName();
        if (failing.contains(name))
            throw CommunicationException("Failed COM call isInSync()", platform::hresult(0x80070005));
        inSync = !outOfSync.contains(name);
        return {};
    }
};

} // namespace lookglasstest
