#pragma once

#include "hubworks/CoreServer.h"
#include "hubworks/OrderedCalls.h"
#include "hubworks/WireRecords.h"

#include "proxies/IComHubworksAdaptor.h"

#include <sdbus-c++/sdbus-c++.h>

#include <functional>

namespace hubworks {

// IComHubworks on the bus: each method converts the records, asks the core server and
// converts the answer back. Reads and event reports are answered on the bus thread at once;
// the calls that keep their order with the recording run on the ordered thread and answer
// from there, so that a commit in progress holds up none of the others.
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

    void createTrackingJob(sdbus::Result<int32_t, Error>&& result, std::string folderPath, Options options) override;
    Job getTrackingJob(const int32_t& jobId) override;
    Job getTrackingJobByPath(const std::string& path) override;
    Job getTrackingForJob(const std::string& path) override;
    std::vector<Job> getAllTrackingJobs() override;
    void pauseTrackingJob(sdbus::Result<>&& result, int32_t jobId) override;
    void pauseAllTrackingJobs(sdbus::Result<>&& result) override;
    void resumeTrackingJob(sdbus::Result<>&& result, int32_t jobId) override;
    void resumeAllTrackingJobs(sdbus::Result<>&& result) override;
    void restoreTrackingJob(sdbus::Result<uint8_t>&& result, Job job) override;
    void stopDeleteTrackingJob(sdbus::Result<uint8_t, Error>&& result, int32_t jobId) override;
    std::tuple<int32_t, int32_t> getNumberTrackingJobs() override;
    void setTrackingOptions(sdbus::Result<Error>&& result, Job job) override;
    Options getDefaultTrackingOptions() override;
    void setDefaultTrackingOptions(const Options& options) override;
    void excludeFromTracking(sdbus::Result<Error>&& result, std::string path) override;
    void includeToTracking(sdbus::Result<Error>&& result, std::string path) override;
    Error createTrackingJobPossible(const std::string& path) override;
    void createNewRepository(sdbus::Result<uint8_t>&& result, std::string repositoryPath) override;
    std::string getRepositoryPath() override;
    void quitHubworks(sdbus::Result<>&& result) override;
    void setShowSystemTrayIcon(const uint8_t& show, const int32_t& reserved) override;
    std::tuple<uint8_t, int32_t> getShowSystemTrayIcon() override;
    void setTaggedOnlyDefault(const uint8_t& taggedOnly) override;
    uint8_t getTaggedOnlyDefault() override;
    std::tuple<int32_t, int32_t, int32_t> getSystemState() override;
    void startSystem(sdbus::Result<Error>&& result) override;
    void migrateRepository(sdbus::Result<Error>&& result, std::string newRepositoryPath) override;
    void notifyChanged(const std::string& path) override;
    void notifyDeleted(const std::string& path) override;
    void notifyCreated(const std::string& path, const uint8_t& fromRename) override;
    void notifyRenamed(const std::string& newPath, const std::string& oldPath) override;
    Object getTrackedObject(const std::string& path) override;
    std::tuple<std::string, uint8_t> getTrackedObjectInfo(const Object& trackedObject) override;
    void restore(sdbus::Result<uint8_t, Error>&& result, Object trackedObject, int32_t revision) override;
    void restoreByRevisionDate(sdbus::Result<uint8_t, Error>&& result, Object trackedObject, int64_t date) override;
    std::string view(const Object& trackedObject, const int32_t& revision) override;
    std::string viewByRevisionDate(const Object& trackedObject, const int64_t& date) override;
    void exportRevision(sdbus::Result<uint8_t>&& result, Object trackedObject, int32_t revision,
                        std::string targetPath) override;
    void exportByRevisionDate(sdbus::Result<uint8_t>&& result, Object trackedObject, int64_t date,
                              std::string targetPath) override;
    void addTag(sdbus::Result<uint8_t>&& result, Object trackedObject, std::string tag) override;
    std::tuple<uint8_t, Error> isInSync(const Object& trackedObject) override;
    std::tuple<std::vector<Object>, uint8_t> getAllDirectoryObjects(const Object& trackedObject) override;
    std::tuple<std::vector<Revision>, uint8_t> getRevisionInfo(const Object& trackedObject, const int32_t& maxCount) override;
    std::tuple<std::vector<Revision>, uint8_t> getAllDirectoryRevisions(const Object& trackedObject) override;
    uint8_t isDirectory(const Object& trackedObject, const int32_t& revision) override;
    uint8_t isDirectoryByRevisionDate(const Object& trackedObject, const int64_t& date) override;
    std::tuple<std::string, uint8_t> getAllDirectoryTags(const Object& trackedObject) override;
    std::tuple<std::vector<wire::Tag>, uint8_t> getTags(const Object& trackedObject) override;
    std::string getLeftOutCheckout(const std::string& path) override;

    // Runs `call` on the ordered thread and answers with what it returns, or with its error.
    template <typename... Results, typename Call>
    void inOrder(const wchar_t* method, sdbus::Result<Results...>&& result, Call call);

    CoreServer& server_;
    std::function<void()> quit_;
    // Last, so that it ends (running what is queued) before the rest goes.
    OrderedCalls orderedCalls_;
};

} // namespace hubworks
