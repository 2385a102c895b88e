#pragma once

#include "hubworks/CoreServer.h"
#include "hubworks/WireRecords.h"

#include "proxies/IComHubworksAdaptor.h"

#include <sdbus-c++/sdbus-c++.h>

#include <functional>

namespace hubworks {

// IComHubworks on the bus: each method converts the records, asks the core server and
// converts the answer back.
class HubworksBusObject final : public sdbus::AdaptorInterfaces<com::quarnel::Chronodex::IComHubworks_adaptor> {
public:
    // `quit` ends the server's main loop after the quit call has been answered.
    HubworksBusObject(sdbus::IConnection& connection, CoreServer& server, std::function<void()> quit);
    ~HubworksBusObject();

private:
    using Job = wire::Job;
    using Options = wire::Options;
    using Error = wire::Error;
    using Object = wire::Object;
    using Revision = wire::Revision;

    std::tuple<int32_t, Error> createTrackingJob(const std::string& folderPath, const Options& options) override;
    Job getTrackingJob(const int32_t& jobId) override;
    Job getTrackingJobByPath(const std::string& path) override;
    Job getTrackingForJob(const std::string& path) override;
    std::vector<Job> getAllTrackingJobs() override;
    void pauseTrackingJob(const int32_t& jobId) override;
    void pauseAllTrackingJobs() override;
    void resumeTrackingJob(const int32_t& jobId) override;
    void resumeAllTrackingJobs() override;
    uint8_t restoreTrackingJob(const Job& job) override;
    uint8_t stopDeleteTrackingJob(const int32_t& jobId) override;
    std::tuple<int32_t, int32_t> getNumberTrackingJobs() override;
    Error setTrackingOptions(const Job& job) override;
    Options getDefaultTrackingOptions() override;
    void setDefaultTrackingOptions(const Options& options) override;
    Error excludeFromTracking(const std::string& path) override;
    Error includeToTracking(const std::string& path) override;
    Error createTrackingJobPossible(const std::string& path) override;
    uint8_t createNewRepository(const std::string& repositoryPath) override;
    std::string getRepositoryPath() override;
    void quitHubworks() override;
    void setShowSystemTrayIcon(const uint8_t& show, const int32_t& reserved) override;
    std::tuple<uint8_t, int32_t> getShowSystemTrayIcon() override;
    void setTaggedOnlyDefault(const uint8_t& taggedOnly) override;
    uint8_t getTaggedOnlyDefault() override;
    std::tuple<int32_t, int32_t, int32_t> getSystemState() override;
    Error startSystem() override;
    Error migrateRepository(const std::string& newRepositoryPath) override;
    void notifyChanged(const std::string& path) override;
    void notifyDeleted(const std::string& path) override;
    void notifyCreated(const std::string& path, const uint8_t& fromRename) override;
    void notifyRenamed(const std::string& newPath, const std::string& oldPath) override;
    Object getTrackedObject(const std::string& path) override;
    std::tuple<std::string, uint8_t> getTrackedObjectInfo(const Object& trackedObject) override;
    uint8_t restore(const Object& trackedObject, const int32_t& revision) override;
    uint8_t restoreByRevisionDate(const Object& trackedObject, const int64_t& date) override;
    std::string view(const Object& trackedObject, const int32_t& revision) override;
    std::string viewByRevisionDate(const Object& trackedObject, const int64_t& date) override;
    uint8_t exportRevision(const Object& trackedObject, const int32_t& revision, const std::string& targetPath) override;
    uint8_t exportByRevisionDate(const Object& trackedObject, const int64_t& date, const std::string& targetPath) override;
    uint8_t addTag(const Object& trackedObject, const std::string& tag) override;
    std::tuple<uint8_t, Error> isInSync(const Object& trackedObject) override;
    std::tuple<std::vector<Object>, uint8_t> getAllDirectoryObjects(const Object& trackedObject) override;
    std::tuple<std::vector<Revision>, uint8_t> getRevisionInfo(const Object& trackedObject, const int32_t& maxCount) override;
    std::tuple<std::vector<Revision>, uint8_t> getAllDirectoryRevisions(const Object& trackedObject) override;
    uint8_t isDirectory(const Object& trackedObject, const int32_t& revision) override;
    uint8_t isDirectoryByRevisionDate(const Object& trackedObject, const int64_t& date) override;
    std::tuple<std::string, uint8_t> getAllDirectoryTags(const Object& trackedObject) override;
    std::tuple<std::vector<wire::Tag>, uint8_t> getTags(const Object& trackedObject) override;

    CoreServer& server_;
    std::function<void()> quit_;
};

} // namespace hubworks
