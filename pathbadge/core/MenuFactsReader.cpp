#include "pathbadge/core/MenuFactsReader.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/DataFolder.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/SystemQuitMark.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

namespace pathbadge {

namespace {

constexpr const wchar_t* SOURCE = L"CZBShExt::QueryContextMenu";

// The file manager asks for a menu's facts without the user asking Chronodex anything (a folder
// shown, a job changed): a core server quit on purpose is not started for them.
template <typename Delegate>
std::unique_ptr<Delegate> followingDelegate()
{
    auto delegate = std::make_unique<Delegate>();
    delegate->setServerStart(AbstractComDelegate::ServerStart::UnlessQuitOnPurpose);
    return delegate;
}

} // namespace

MenuFactsReader::MenuFactsReader()
    : jobs_(followingDelegate<TrackingJobManagerDelegate>())
    , repositoryBrowser_(followingDelegate<RepositoryBrowserDelegate>())
    , admin_(followingDelegate<SystemAdminDelegate>())
{
}

MenuFactsReader::~MenuFactsReader() = default;

MenuFacts MenuFactsReader::read(const std::wstring& path)
{
    MenuFacts facts;
    const FileLocation location(path);
    try {
        facts.job = jobs_->getTrackingForJob(location);
        if (facts.job.isValid()) {
            facts.itemTracked = facts.job.isTracked(location);
            // Nothing in it is recorded: it has no object, and its rules change nothing.
            facts.leftOutCheckout = jobs_->getLeftOutCheckout(location).getLocalPath();
            if (!facts.leftOutCheckout.empty())
                return facts;
            const TrackedObjectRecord object = repositoryBrowser_->getTrackedObject(location);
            if (object.isValid() && !object.getPath().isEmpty() && facts.itemTracked) {
                facts.object = object;
                facts.objectIsFile = object.getPath().isFile();
                if (facts.objectIsFile)
                    readRevisions(facts);
            }
        } else {
            facts.canStartTracking = canStartTracking(location);
            facts.isDirectory = location.isDirectory();
        }
    } catch (const CommunicationException& error) {
        // A core server quit on purpose (on its way out, or not started again) is expected.
        if (SystemQuitMark::isSet(currentDataFolder()))
            Logger::getInstance()->debugf(SOURCE, L"No facts: the core server was quit (HRESULT %x).",
                                          static_cast<unsigned>(error.getHResult()));
        else
            Logger::getInstance()->errorf(SOURCE, L"Failed to make COM call!");
        MenuFacts unreached;
        unreached.reached = false;
        return unreached;
    }
    return facts;
}

void MenuFactsReader::readRevisions(MenuFacts& facts)
{
    facts.taggedOnly = admin_->getTaggedOnlyDefault();
    if (facts.taggedOnly)
        repositoryBrowser_->getTags(facts.object, facts.tags);
    else
        repositoryBrowser_->getRevisionInfo(facts.object, MAXIMUM_REVISION_ITEMS + 1, facts.revisions);
}

bool MenuFactsReader::canStartTracking(const FileLocation& location)
{
    try {
        return jobs_->createTrackingJobPossible(location).code == 0;
    } catch (const CommunicationException&) {
        return false;
    }
}

} // namespace pathbadge
