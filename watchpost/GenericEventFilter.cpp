/*
 * Decides for each event of a job whether it reaches the core server and as what kind, by asking
 * the Subversion adapter whether the event's paths are versioned in the working copy. Before a
 * chunk is visited, learnWorkingCopyStates answers every path the visit operations will ask about
 * in batched queries and keeps the answers sorted by serial; workingCopyStateOf reads them and
 * queries alone for any path it cannot find there. Paths that isNeverRecorded rejects count as not
 * versioned without a query, and forgetWorkingCopyStates releases the answers after the chunk.
 */
#include "watchpost/GenericEventFilter.h"

#include "platform/base/FileAccess.h"
#include "platform/base/TextEncoding.h"
#include "watchpost/SvnAdapterImpl.h"
#include "zbcommon/FileUtil.h"
#include "zbcommon/TrackedObjectRecord.h"
#include "zbcommon/ZBConfiguration.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

std::unique_ptr<SvnAdapter> adapterForConfiguredRepository()
{
    ZBConfiguration configuration;
    configuration.load(); // without a configuration the adapter gets an empty repository path
    return std::make_unique<SvnAdapterImpl>(FileLocation(configuration.getRepositoryPath()));
}

} // namespace

GenericEventFilter::GenericEventFilter() : GenericEventFilter(adapterForConfiguredRepository()) {}

GenericEventFilter::GenericEventFilter(std::unique_ptr<SvnAdapter> adapter)
    : svnAdapter(std::move(adapter))
{
    svnAdapter->init();
}

void GenericEventFilter::setJob(const TrackingJob& newJob)
{
    job = newJob;
}

bool GenericEventFilter::isVersioned(const std::wstring& path)
{
    // Unknown counts as versioned here: only a clear NotVersioned answer makes this false.
    return workingCopyState(path) != WorkingCopyState::NotVersioned;
}

GenericEventFilter::WorkingCopyState GenericEventFilter::stateOf(const SvnAdapter::PathState& answer)
{
    // A failed query yields Unknown, and each visit operation that asks about a path then leaves
    // its event as it is.
    if (answer.result != SvnAdapter::SUCCESS) {
        return WorkingCopyState::Unknown;
    }
    // Of a successful answer, the none, unversioned and deleted statuses count as not versioned
    // and every other status as versioned.
    const bool versioned = answer.status != SvnAdapter::STATUS_NONE && answer.status != SvnAdapter::STATUS_UNVERSIONED &&
                           answer.status != SvnAdapter::STATUS_DELETED;
    return versioned ? WorkingCopyState::Versioned : WorkingCopyState::NotVersioned;
}

bool GenericEventFilter::isNeverRecorded(const std::wstring& path) const
{
    FileLocation current(path);
    // Climbs from the path through its parents while the job's folder is a parent of them, testing
    // each level, so names at or above the job's folder never count.
    while (job.getPath().isParentOf(current)) {
        if (hasDotOrTildeName(current.toString())) {
            return true;
        }
        current = current.getParent();
    }
    return false;
}

GenericEventFilter::WorkingCopyState GenericEventFilter::workingCopyState(const std::wstring& path)
{
    // While disabled, every path counts as versioned and no query or name test is made.
    if (!enabled) {
        return WorkingCopyState::Versioned;
    }
    if (isNeverRecorded(path)) {
        return WorkingCopyState::NotVersioned;
    }
    TrackedObjectRecord record(path);
    const int result = svnAdapter->getFileObjectState(record);
    return stateOf({result, record.getRevisionInfo().getStatus()});
}

namespace {

// The paths the visit operations ask the working copy about.
bool asksAboutFile(FSEvent::EventType type)
{
    return type == FSEvent::CHANGED || type == FSEvent::DELETED || type == FSEvent::RENAMED;
}

std::size_t hashOf(const std::string& path)
{
    return std::hash<std::string>{}(path);
}

// The folder part of a path as written, by which the adapter groups its queries.
std::string_view folderOf(const std::string& path)
{
    // For example a/b/c gives a/b; a path without a slash gives an empty view, which sorts first.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

// Paths asked of the adapter in one go; their wide texts exist for one slice at a time.
constexpr std::size_t QUERY_SLICE = 4096;

} // namespace

void GenericEventFilter::learnWorkingCopyStates(const std::vector<const FSEvent*>& events)
{
    // Cleared even when disabled, so answers of an earlier chunk are never read for this one.
    learnt.clear();
    if (!enabled) {
        return;
    }
    struct Question {
        std::size_t state; // in `learnt`
        bool ofNewFile;
        const std::string* path;
    };
    std::vector<Question> questions;
    for (const FSEvent* event : events) {
        if (!asksAboutFile(event->getType())) {
            continue;
        }
        LearntState state;
        state.serial = event->getSerial();
        state.fileHash = hashOf(event->getFileUtf8());
        if (isNeverRecorded(event->getFile())) {
            state.file = WorkingCopyState::NotVersioned;
        } else {
            // learnt.size() is the index this state gets when pushed below; the question points at
            // the event's own UTF-8 text.
            questions.push_back({learnt.size(), false, &event->getFileUtf8()});
        }
        if (event->getType() == FSEvent::RENAMED) {
            state.hasNewFile = true;
            state.newFileHash = hashOf(event->getNewFileUtf8());
            if (isNeverRecorded(event->getNewFile())) {
                state.newFile = WorkingCopyState::NotVersioned;
            } else {
                questions.push_back({learnt.size(), true, &event->getNewFileUtf8()});
            }
        }
        learnt.push_back(state);
    }
    // A folder's paths stay together, so that slicing hardly adds folder queries.
    std::stable_sort(questions.begin(), questions.end(),
                     [](const Question& a, const Question& b) { return folderOf(*a.path) < folderOf(*b.path); });
    std::vector<std::wstring> texts;
    std::vector<std::wstring_view> paths;
    // Slicing bounds how many wide copies exist at once; e.g. 10000 questions make three adapter
    // calls of 4096, 4096 and 1808 paths.
    for (std::size_t begin = 0; begin < questions.size(); begin += QUERY_SLICE) {
        const std::size_t end = std::min(questions.size(), begin + QUERY_SLICE);
        texts.clear();
        texts.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            texts.push_back(platform::fromUtf8(*questions[i].path));
        }
        // paths is built only after texts is full, so its views stay valid until the next slice
        // clears texts.
        paths.assign(texts.begin(), texts.end());
        const std::vector<SvnAdapter::PathState> answers = svnAdapter->getFileObjectStates(paths);
        // Answers are read by position, one for each path of the slice, and written into the state
        // the question came from.
        for (std::size_t i = begin; i < end; ++i) {
            LearntState& state = learnt[questions[i].state];
            (questions[i].ofNewFile ? state.newFile : state.file) = stateOf(answers[i - begin]);
        }
    }
    // Sorted by serial for the equal_range lookup; the questions hold indices into learnt, so
    // sorting only now keeps them pointing at the right states.
    std::stable_sort(learnt.begin(), learnt.end(),
                     [](const LearntState& a, const LearntState& b) { return a.serial < b.serial; });
}

void GenericEventFilter::forgetWorkingCopyStates()
{
    learnt.clear();
    learnt.shrink_to_fit();
}

GenericEventFilter::WorkingCopyState GenericEventFilter::workingCopyStateOf(const FSEvent& event, bool ofNewFile)
{
    const std::string& path = ofNewFile ? event.getNewFileUtf8() : event.getFileUtf8();
    // Several learnt states can share a serial, so the path's hash picks among them; a new path
    // matches only a state with hasNewFile set.
    const auto [from, to] = std::equal_range(learnt.begin(), learnt.end(), LearntState{event.getSerial()},
                                             [](const LearntState& a, const LearntState& b) { return a.serial < b.serial; });
    const std::size_t hash = hashOf(path);
    for (auto known = from; known != to; ++known) {
        if (!ofNewFile && known->fileHash == hash) {
            return known->file;
        }
        if (ofNewFile && known->hasNewFile && known->newFileHash == hash) {
            return known->newFile;
        }
    }
    return workingCopyState(platform::fromUtf8(path));
}

bool GenericEventFilter::isAccessible(FileLocation& location)
{
    if (location.isDirectory()) {
        return true;
    }
    switch (platform::probeFileAccess(location.toUTF8())) {
    case platform::FileAccess::AccessDenied:
    case platform::FileAccess::FileNotFound:
        return false;
    default:
        // A locked file or a missing folder on the way does not prove the item gone.
        return true;
    }
}

bool GenericEventFilter::isAccessible(const std::wstring& path)
{
    FileLocation location(path);
    return isAccessible(location);
}

void GenericEventFilter::visitChangedEvent(FSEvent& event)
{
    FileLocation location(event.getFile()); // keeps what its first stat read
    if (!isAccessible(location)) {
        // Changed and gone since: the deletion or rename that took it away is reported on its
        // own, and a rename reported as this item's deletion would lose the item's history.
        event.transformToUndefined();
        return;
    }
    // Not versioned: the change is reported as a creation; Unknown leaves the event as it is.
    const WorkingCopyState state = workingCopyStateOf(event, false);
    if (state == WorkingCopyState::NotVersioned) {
        event.transformToCreated(false);
    } else if (state == WorkingCopyState::Versioned && location.isDirectory() && !(location == job.getPath())) {
        // A change of the job's own folder stays: it asks the core server to compare the whole
        // job with its working copy (sent after an overflow or a failed report).
        event.transformToUndefined();
    }
}

void GenericEventFilter::visitDeletedEvent(FSEvent& event)
{
    const std::wstring path = event.getFile();
    const WorkingCopyState state = workingCopyStateOf(event, false);
    if (state == WorkingCopyState::Unknown) {
        return;
    }
    const bool versioned = state == WorkingCopyState::Versioned;
    // lastDispatchedSerial is set by the dispatcher before each chunk; e.g. with 40 set, a
    // deletion of serial 35 whose path exists again becomes Changed if versioned or Created if
    // not, and stays a deletion while the path is gone.
    if (event.getSerial() < lastDispatchedSerial) {
        // Older than something this job already reported: the item may be back by now.
        if (FileUtil::fileExists(path)) {
            if (versioned) {
                event.transformToChanged(false);
            } else {
                event.transformToCreated(false);
            }
        }
    } else if (!versioned) {
        // A recent deletion of an unversioned item has nothing to remove from the working copy, so
        // it is dropped.
        event.transformToUndefined();
    }
}

void GenericEventFilter::visitCreatedEvent(FSEvent& event)
{
    // A creation is kept only while the new item can still be reached.
    if (!isAccessible(event.getFile())) {
        event.transformToUndefined();
    }
}

void GenericEventFilter::visitRenamedEvent(FSEvent& event)
{
    const std::wstring oldPath = event.getFile();
    const std::wstring newPath = event.getNewFile();
    FileLocation newLocation(newPath);
    // A rename to a place that cannot be reached any more is dropped.
    if (!isAccessible(newLocation)) {
        event.transformToUndefined();
        return;
    }
    if (newLocation.isDirectory() && FileLocation(oldPath) == job.getPath()) {
        return; // the job's own folder was renamed
    }
    const bool newOut = !job.isTracked(newLocation);
    const WorkingCopyState oldState = workingCopyStateOf(event, false);
    if (oldState == WorkingCopyState::Unknown) {
        return;
    }
    // Old path not versioned: moving out of the job drops the event, otherwise the new path's
    // state picks Changed or Created; old path versioned: moving out becomes the old path's
    // deletion, and a move within the job stays a rename.
    if (oldState == WorkingCopyState::NotVersioned) {
        if (newOut) {
            event.transformToUndefined();
        } else if (workingCopyStateOf(event, true) != WorkingCopyState::NotVersioned) {
            event.transformToChanged(true);
        } else {
            event.transformToCreated(true);
        }
    } else if (newOut) {
        event.transformToDeleted(false);
    }
}
