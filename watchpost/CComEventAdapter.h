#pragma once

#include "proxies/IComEventAdapterAdaptor.h"
#include "proxies/WatchStopsAdaptor.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class EventAdapterManager;
class Logger;

// Serves IComEventAdapter at /com/quarnel/Chronodex/ComEventAdapter by handing every method to
// the event adapter manager, and beside it WatchStops: the folders whose changes are not seen for
// now, as this process's notices hold them. Calls arrive one after another on the server thread.
class CComEventAdapter final
    : public sdbus::AdaptorInterfaces<com::quarnel::Chronodex::IComEventAdapter_adaptor,
                                      com::quarnel::Chronodex::WatchStops_adaptor> {
public:
    using WireJob = sdbus::Struct<int32_t, std::string, int16_t, int32_t, int32_t,
                                  sdbus::Struct<uint8_t, uint8_t, uint8_t, int32_t, std::string>>;

    static constexpr std::chrono::milliseconds QUIT_WAIT{1000};

    // `endServerLoop` is called by quit; the loop ends once the answer to quit has gone out.
    // `onCall` hears the unique name of every caller.
    CComEventAdapter(sdbus::IConnection& connection, EventAdapterManager& manager, Logger* logger,
                     std::function<void()> endServerLoop, std::chrono::milliseconds quitWait = QUIT_WAIT);
    ~CComEventAdapter();

    void setOnCall(std::function<void(const std::string& sender)> onCall) { onCall_ = std::move(onCall); }

private:
    uint8_t startAdapter() override;
    void stopAdapter() override;
    uint8_t reinit(const std::vector<WireJob>& jobList) override;
    uint8_t watchJob(const WireJob& pJob) override;
    uint8_t unWatchJob(const WireJob& pJob) override;
    uint8_t pauseJobWatch(const int32_t& jobId) override;
    uint8_t resumeJobWatch(const int32_t& jobId) override;
    void startIgnoring(const std::string& pPath) override;
    void stopIgnoring(const std::string& pPath) override;
    uint8_t isAdapterStarted() override;
    void quit() override;
    std::vector<sdbus::Struct<std::string, std::string>> getWatchStops() override;

    void entering(const wchar_t* source);

    EventAdapterManager& manager_;
    Logger* logger_;
    std::function<void()> endServerLoop_;
    std::chrono::milliseconds quitWait_;
    std::function<void(const std::string&)> onCall_;
};
