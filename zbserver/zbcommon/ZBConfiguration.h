#pragma once

#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

// The configuration file "zb.xml": general preferences (repository folder, tray icon,
// show-tagged-only), the default options of new jobs and the tracking jobs.
class ZBConfiguration {
public:
    ZBConfiguration();

    // PathUtil's configuration file path, or "zb.xml" when it has none.
    static std::wstring defaultConfigFile();

    // Loads the file at the remembered path.
    bool load();
    // Jobs are appended to those already held; a failed load keeps what it read before the
    // error. The remembered path becomes `path` on success.
    bool load(const std::wstring& path);
    // Replaces the file in one step: readers and a crash mid-way see the old file or the new
    // one, never a part. A failed save leaves the old file and the remembered path as they were.
    bool save(const std::wstring& path);

    std::int32_t getConfigVersion() const { return configVersion; }
    std::wstring getRepositoryPath() const { return repositoryPath; }
    void setRepositoryPath(const std::wstring& path) { repositoryPath = path; }
    bool isTrayIconEnabled() const { return trayIcon; }
    bool isShowTaggedOnly() const { return showTaggedOnly; }
    const TrackingOptions& getDefaultOptions() const { return defaultOptions; }
    void setDefaultOptions(const TrackingOptions& options);
    std::wstring getConfigFile() const { return configFile; }

    // Replaces the content of `jobs` with copies of the held jobs; returns their number.
    int getTrackingJobs(std::vector<TrackingJob>& jobs) const;
    // The first held job with the same id becomes a copy of `job`; false (and nothing added)
    // when no held job has that id.
    bool setTrackingJob(const TrackingJob& job);

    // For the program that owns the jobs and preferences (the core server): it adds and
    // removes jobs, hands out ids above "lastid" and stores the two display flags.
    void addTrackingJob(const TrackingJob& job);
    bool removeTrackingJob(std::int32_t id);
    std::int32_t getLastId() const { return lastId; }
    void setLastId(std::int32_t id) { lastId = id; }
    void setTrayIconEnabled(bool enabled) { trayIcon = enabled; }
    void setShowTaggedOnly(bool taggedOnly) { showTaggedOnly = taggedOnly; }

private:
    bool loadDocument(TiXmlDocument& document);
    void buildDocument(TiXmlDocument& document);

    std::vector<TrackingJob> trackingJobs;
    TrackingOptions defaultOptions;
    std::int32_t lastId = 0;
    bool trayIcon = true;
    bool showTaggedOnly = false;
    std::wstring configFile;
    std::wstring repositoryPath;
    std::wstring eventHandlerClass;
    std::int32_t configVersion = 3;
};

// The folder of the first job (or "the default options") holding a filter rule whose text could
// not be read, which a save would lose; empty when every rule was read.
std::wstring holderOfAnUnreadableRule(const ZBConfiguration& configuration);
