/*
 * Holds one tracked folder with its options and paused state, and reads and writes it as a job
 * element of an XML document. Its options keep a pointer back to the job, so the constructors,
 * assignment, setOptions and a successful loadFromElement set that owner again, and the destructor
 * clears it. contains and isTracked both ask whether a location lies at or under the path;
 * isTracked also applies the option filters.
 */
#include "zbcommon/TrackingJob.h"

#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/XmlValues.h"

#include <tinyxml.h>

namespace {
const wchar_t* const jobSaveSource = L"TrackingJob::saveToElement";
const wchar_t* const jobLoadSource = L"TrackingJob::loadFromElement";
} // namespace

TrackingJob::TrackingJob() : TrackingJob(0) {}

TrackingJob::TrackingJob(std::int32_t id_) : id(id_)
{
    options.setOwner(this);
}

// The options are copied from the other job and then pointed at this one in the body.
TrackingJob::TrackingJob(const TrackingJob& other)
    : XmlPersistable(other), id(other.id), options(other.options), path(other.path),
      paused(other.paused), recordingStopped(other.recordingStopped), checkoutLeftOut(other.checkoutLeftOut),
      trackedSince(other.trackedSince),
      lastTimeTracked(other.lastTimeTracked)
{
    options.setOwner(this);
}

TrackingJob& TrackingJob::operator=(const TrackingJob& other)
{
    // A self-assignment returns at once, leaving the options and owner as they are.
    if (&other == this)
        return *this;
    id = other.id;
    path = other.path;
    paused = other.paused;
    recordingStopped = other.recordingStopped;
    checkoutLeftOut = other.checkoutLeftOut;
    trackedSince = other.trackedSince;
    lastTimeTracked = other.lastTimeTracked;
    // The options are copied last, and whatever owner the copy carries is replaced by this job.
    options = other.options;
    options.setOwner(this);
    return *this;
}

TrackingJob::~TrackingJob()
{
    options.setOwner(nullptr);
}

bool TrackingJob::setPath(const FileLocation& location)
{
    path = location;
    // Always succeeds: any location is accepted.
    return true;
}

void TrackingJob::setOptions(const TrackingOptions& options_)
{
    Logger* logger = Logger::getInstance();
    logger->entering(L"TrackingJob::setOptions");
    options = options_;
    options.setOwner(this);
    logger->debug(L"Tracking job options set.", L"TrackingJob::setOptions");
}

bool TrackingJob::contains(const FileLocation& location) const
{
    // The path itself or anything isParentOf finds below it; for example, a path /a contains /a
    // and /a/b.
    return location == path || path.isParentOf(location);
}

bool TrackingJob::isTracked(const FileLocation& location) const
{
    if (location == path)
        return true;
    // The job's own path counts even when filtered; below it, a location counts only when the
    // filters keep it and its own name is not .svn.
    return path.isParentOf(location) && !options.getFilterList().isExcluded(location)
           && location.getFileName() != L".svn";
}

void TrackingJob::saveToElement(TiXmlNode* parent)
{
    Logger* logger = Logger::getInstance();
    logger->entering(jobSaveSource);
    if (parent == nullptr) {
        logger->error(L"Target parent node is NULL", jobSaveSource);
        return;
    }
    // InsertEndChild inserts a copy of the temporary element and returns the inserted node, so the
    // attributes go on that copy.
    TiXmlElement* job = parent->InsertEndChild(TiXmlElement("job"))->ToElement();
    job->SetAttribute("id", id);
    job->SetAttribute("path", StringUtil::convertToUTF8(path.toString()));
    // The loader compares this text without regard to letter case.
    job->SetAttribute("state", isPaused() ? "PAUSED" : "ACTIVE");
    options.saveToElement(job);
    logger->exiting(jobSaveSource);
}

void TrackingJob::loadFromElement(TiXmlElement* element)
{
    Logger* logger = Logger::getInstance();
    logger->entering(jobLoadSource);
    if (element == nullptr) {
        logger->error(L"Source element node is NULL", jobLoadSource);
        return;
    }
    // id and path are read unconditionally, while a missing state attribute leaves paused as it
    // was.
    id = xmlvalues::integer(element, "id");
    path = FileLocation(xmlvalues::wideText(element, "path"));
    if (xmlvalues::hasAttribute(element, "state"))
        paused = StringUtil::toUpper(xmlvalues::text(element, "state")) == "ACTIVE" ? 0 : 1;

    TiXmlElement* trackingOptions = element->FirstChildElement("tracking-options");
    // Without options, the id, path and state read so far stay, and the options keep their former
    // values.
    if (trackingOptions == nullptr) {
        logger->error(L"Could not load tracking options", jobLoadSource);
        return;
    }
    options.loadFromElement(trackingOptions);
    options.setOwner(this);
    logger->exiting(jobLoadSource);
}
