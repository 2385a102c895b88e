/*
 * Exposes CoreServer on the bus. Each method turns UTF-8 paths into wide strings and wire
 * structures into server ones, calls the server and converts the answer back. Methods that take an
 * sdbus::Result go through inOrder: they are posted to the orderedCalls_ queue and answered when
 * they run, with the result or an error reply. The others run and return directly, wrapped only by
 * guarded, which logs entry and turns stray exceptions into E_FAIL.
 */
#include "hubworks/HubworksBusObject.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/HResultError.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <memory>
#include <tuple>

namespace hubworks {

namespace {

// Bus strings arrive as UTF-8, and the server takes wide strings.
std::wstring wide(const std::string& text) { return StringUtil::convertFromUTF8(text); }

// Logs a debug line naming the method under the CComHubworks:: prefix.
void entering(const wchar_t* method)
{
    Logger::getInstance()->debug(L"Entering", (std::wstring(L"CComHubworks::") + method).c_str());
}

// A failure inside the server becomes an error reply (E_FAIL with its text) instead of
// escaping into the bus library.
template <typename Call>
auto guarded(const wchar_t* method, Call&& call) -> decltype(call())
{
    entering(method);
    try {
        return call();
    } catch (const sdbus::Error&) {
        throw;
    } catch (const std::exception& error) {
        Logger::getInstance()->errorf((std::wstring(L"CComHubworks::") + method).c_str(), L"%S", error.what());
        throw platform::dbus::hresultError(platform::E_FAIL, error.what());
    }
}

using wire::pathOf;

// With one result type the value goes out as it is. With several, the value is a tuple whose
// members become the reply's separate values; for example, std::tuple<uint8_t, wire::Error> fills
// Result<uint8_t, Error>.
template <typename... Results, typename Value>
void returnValue(const sdbus::Result<Results...>& result, const Value& value)
{
    if constexpr (sizeof...(Results) == 1)
        result.returnResults(value);
    else
        std::apply([&](const auto&... values) { result.returnResults(values...); }, value);
}

// Answers `result` with what `call` returns, or with its failure as an error reply.
template <typename... Results, typename Call>
void answer(const wchar_t* method, const sdbus::Result<Results...>& result, Call& call)
{
    // The inner catch turns a failed call into an error reply. The outer catch covers the reply or
    // error reply itself failing to send.
    try {
        try {
            // A call for an empty reply returns nothing, so the empty reply goes out after it has
            // run.
            if constexpr (sizeof...(Results) == 0) {
                guarded(method, call);
                result.returnResults();
            } else {
                returnValue(result, guarded(method, call));
            }
        } catch (const sdbus::Error& error) {
            result.returnError(error);
        }
    } catch (const std::exception& error) {
        // The caller may be gone, or the bus: nobody is left to tell.
        Logger::getInstance()->errorf((std::wstring(L"CComHubworks::") + method).c_str(),
                                      L"The answer could not be sent: %S", error.what());
    }
}

// A void method cannot answer false: an unknown job id is refused as an invalid argument.
void refuseUnknownJob(int32_t id)
{
    // Id 7, for example, gives "There is no tracked folder with the id 7.".
    throw platform::dbus::hresultError(platform::E_INVALIDARG,
                                       "There is no tracked folder with the id " + std::to_string(id) + ".");
}

// Whether it was done, and why not (or what is left), as the bus carries it.
std::tuple<uint8_t, wire::Error> answerWithReason(const std::pair<bool, ErrorResult>& answer)
{
    // The flag travels as a byte: true becomes 1 and false becomes 0.
    return {answer.first ? 1 : 0, wire::toWire(answer.second)};
}

} // namespace

// The object path comes from COM_CLASS_ComHubworks. registerAdaptor runs in the body, after
// server_ and quit_ are set.
HubworksBusObject::HubworksBusObject(sdbus::IConnection& connection, CoreServer& server, std::function<void()> quit)
    : AdaptorInterfaces(connection, std::string(COM_CLASS_ComHubworks.objectPath)), server_(server),
      quit_(std::move(quit))
{
    registerAdaptor();
}

HubworksBusObject::~HubworksBusObject()
{
    // Unregistered first, so no new bus call reaches the object while it is being destroyed.
    unregisterAdaptor();
}

// The call runs later, from orderedCalls_, so each caller's lambda captures the bus arguments by
// value and only `this` by pointer. The reply is sent when the call runs, not when inOrder
// returns.
template <typename... Results, typename Call>
void HubworksBusObject::inOrder(const wchar_t* method, sdbus::Result<Results...>&& result, Call call)
{
    // The queue holds copyable calls; the answer can only move.
    auto reply = std::make_shared<sdbus::Result<Results...>>(std::move(result));
    orderedCalls_.post([method, reply, call = std::move(call)]() mutable { answer(method, *reply, call); });
}

void HubworksBusObject::createTrackingJob(sdbus::Result<int32_t, Error>&& result, std::string folderPath, Options options)
{
    // The server fills `id` through its out parameter, which starts at 0. Both the id and the
    // converted ErrorResult go back in one reply.
    inOrder(L"createTrackingJob", std::move(result), [this, folderPath, options]() -> std::tuple<int32_t, wire::Error> {
        int32_t id = 0;
        const ErrorResult created = server_.createTrackingJob(wide(folderPath), wire::fromWire(options), id);
        return {id, wire::toWire(created)};
    });
}

// The lookup methods run directly and are not queued behind orderedCalls_.
wire::Job HubworksBusObject::getTrackingJob(const int32_t& jobId)
{
    return guarded(L"getTrackingJob", [&] {
        return wire::toWire(server_.getTrackingJob(jobId));
    });
}

wire::Job HubworksBusObject::getTrackingJobByPath(const std::string& path)
{
    return guarded(L"getTrackingJobByPath", [&] {
        return wire::toWire(server_.getTrackingJobByPath(wide(path)));
    });
}

wire::Job HubworksBusObject::getTrackingForJob(const std::string& path)
{
    return guarded(L"getTrackingForJob", [&] {
        return wire::toWire(server_.getTrackingForJob(wide(path)));
    });
}

// Each server job is converted to its wire form, in the order the server gives them.
std::vector<wire::Job> HubworksBusObject::getAllTrackingJobs()
{
    return guarded(L"getAllTrackingJobs", [&] {
        std::vector<Job> jobs;
        for (const TrackingJob& job : server_.getAllTrackingJobs())
            jobs.push_back(wire::toWire(job));
        return jobs;
    });
}

// A void reply cannot say no, so an unknown id comes back as an invalid-argument error.
void HubworksBusObject::pauseTrackingJob(sdbus::Result<>&& result, int32_t jobId)
{
    inOrder(L"pauseTrackingJob", std::move(result), [this, jobId] {
        if (!server_.pauseTrackingJob(jobId))
            refuseUnknownJob(jobId);
    });
}

void HubworksBusObject::pauseAllTrackingJobs(sdbus::Result<>&& result)
{
    inOrder(L"pauseAllTrackingJobs", std::move(result), [this] {
        server_.pauseAllTrackingJobs();
    });
}

// Same shape as pauseTrackingJob: an unknown id is refused as an invalid argument.
void HubworksBusObject::resumeTrackingJob(sdbus::Result<>&& result, int32_t jobId)
{
    inOrder(L"resumeTrackingJob", std::move(result), [this, jobId] {
        if (!server_.resumeTrackingJob(jobId))
            refuseUnknownJob(jobId);
    });
}

void HubworksBusObject::resumeAllTrackingJobs(sdbus::Result<>&& result)
{
    inOrder(L"resumeAllTrackingJobs", std::move(result), [this] {
        server_.resumeAllTrackingJobs();
    });
}

// The server's bool travels as a byte, 1 for done and 0 otherwise.
void HubworksBusObject::restoreTrackingJob(sdbus::Result<uint8_t>&& result, Job job)
{
    inOrder(L"restoreTrackingJob", std::move(result), [this, job] {
        return server_.restoreTrackingJob(wire::fromWire(job)) ? 1 : 0;
    });
}

// The reply carries the done flag and the server's ErrorResult, converted by answerWithReason.
void HubworksBusObject::stopDeleteTrackingJob(sdbus::Result<uint8_t, Error>&& result, int32_t jobId)
{
    inOrder(L"stopDeleteTrackingJob", std::move(result), [this, jobId] {
        return answerWithReason(server_.stopDeleteTrackingJob(jobId));
    });
}

// The server's pair goes out as two int32 values, active first and paused second.
std::tuple<int32_t, int32_t> HubworksBusObject::getNumberTrackingJobs()
{
    return guarded(L"getNumberTrackingJobs", [&]() -> std::tuple<int32_t, int32_t> {
        const auto [active, paused] = server_.getNumberTrackingJobs();
        return {active, paused};
    });
}

// The options come inside a Job; the server's ErrorResult is the whole reply.
void HubworksBusObject::setTrackingOptions(sdbus::Result<Error>&& result, Job job)
{
    inOrder(L"setTrackingOptions", std::move(result), [this, job] {
        return wire::toWire(server_.setTrackingOptions(wire::fromWire(job)));
    });
}

wire::Options HubworksBusObject::getDefaultTrackingOptions()
{
    return guarded(L"getDefaultTrackingOptions", [&] {
        return wire::toWire(server_.getDefaultTrackingOptions());
    });
}

// Applied directly rather than queued, unlike setTrackingOptions.
void HubworksBusObject::setDefaultTrackingOptions(const Options& options)
{
    return guarded(L"setDefaultTrackingOptions", [&] {
        server_.setDefaultTrackingOptions(wire::fromWire(options));
    });
}

// The path goes to the server in wide form, and the reply is the converted ErrorResult;
// includeToTracking below works the same way.
void HubworksBusObject::excludeFromTracking(sdbus::Result<Error>&& result, std::string path)
{
    inOrder(L"excludeFromTracking", std::move(result), [this, path] {
        return wire::toWire(server_.excludeFromTracking(wide(path)));
    });
}

void HubworksBusObject::includeToTracking(sdbus::Result<Error>&& result, std::string path)
{
    inOrder(L"includeToTracking", std::move(result), [this, path] {
        return wire::toWire(server_.includeToTracking(wide(path)));
    });
}

wire::Error HubworksBusObject::createTrackingJobPossible(const std::string& path)
{
    return guarded(L"createTrackingJobPossible", [&] {
        return wire::toWire(server_.createTrackingJobPossible(wide(path)));
    });
}

// The server's bool travels as a byte, 1 or 0.
void HubworksBusObject::createNewRepository(sdbus::Result<uint8_t>&& result, std::string repositoryPath)
{
    inOrder(L"createNewRepository", std::move(result), [this, repositoryPath] {
        return server_.createNewRepository(wide(repositoryPath)) ? 1 : 0;
    });
}

std::string HubworksBusObject::getRepositoryPath()
{
    return guarded(L"getRepositoryPath", [&] {
        return StringUtil::convertToUTF8(server_.getRepositoryPath());
    });
}

void HubworksBusObject::quitHubworks(sdbus::Result<>&& result)
{
    // The caller's answer is sent only after the server's waitForEvents returns, behind every call
    // posted before it.
    inOrder(L"quitHubworks", std::move(result), [this] { server_.waitForEvents(); });
    // After the answer has gone.
    orderedCalls_.post([this] {
        // With no quit_ given, this step does nothing.
        if (quit_)
            quit_();
    });
}

// A nonzero byte means show; `reserved` is passed through unchanged.
void HubworksBusObject::setShowSystemTrayIcon(const uint8_t& show, const int32_t& reserved)
{
    return guarded(L"setShowSystemTrayIcon", [&] {
        server_.setShowSystemTrayIcon(show != 0, reserved);
    });
}

std::tuple<uint8_t, int32_t> HubworksBusObject::getShowSystemTrayIcon()
{
    // The server's flag becomes 1 or 0 beside its value.
    return guarded(L"getShowSystemTrayIcon", [&]() -> std::tuple<uint8_t, int32_t> {
        const auto [show, value] = server_.getShowSystemTrayIcon();
        return {show ? 1 : 0, value};
    });
}

// Any nonzero byte counts as true.
void HubworksBusObject::setTaggedOnlyDefault(const uint8_t& taggedOnly)
{
    return guarded(L"setTaggedOnlyDefault", [&] {
        server_.setTaggedOnlyDefault(taggedOnly != 0);
    });
}

uint8_t HubworksBusObject::getTaggedOnlyDefault()
{
    return guarded(L"getTaggedOnlyDefault", [&] {
        return server_.getTaggedOnlyDefault() ? 1 : 0;
    });
}

// The server's three values go out unchanged.
std::tuple<int32_t, int32_t, int32_t> HubworksBusObject::getSystemState()
{
    return guarded(L"getSystemState", [&] {
        return server_.getSystemState();
    });
}

// Queued like the other changing calls; the reply is the server's ErrorResult converted.
void HubworksBusObject::startSystem(sdbus::Result<Error>&& result)
{
    inOrder(L"startSystem", std::move(result), [this] {
        return wire::toWire(server_.startSystem());
    });
}

// The new path goes to the server in wide form; the reply is its converted ErrorResult.
void HubworksBusObject::migrateRepository(sdbus::Result<Error>&& result, std::string newRepositoryPath)
{
    inOrder(L"migrateRepository", std::move(result), [this, newRepositoryPath] {
        return wire::toWire(server_.migrateRepository(wide(newRepositoryPath)));
    });
}

// Change notices run directly and return nothing, so a failure reaches the sender only as a
// guarded error.
void HubworksBusObject::notifyChanged(const std::string& path)
{
    return guarded(L"notifyChanged", [&] {
        server_.notifyChanged(wide(path));
    });
}

void HubworksBusObject::notifyDeleted(const std::string& path)
{
    return guarded(L"notifyDeleted", [&] {
        server_.notifyDeleted(wide(path));
    });
}

// A nonzero fromRename byte means true.
void HubworksBusObject::notifyCreated(const std::string& path, const uint8_t& fromRename)
{
    return guarded(L"notifyCreated", [&] {
        server_.notifyCreated(wide(path), fromRename != 0);
    });
}

// The server takes the new path first and the old one second, as the bus sends them.
void HubworksBusObject::notifyRenamed(const std::string& newPath, const std::string& oldPath)
{
    return guarded(L"notifyRenamed", [&] {
        server_.notifyRenamed(wide(newPath), wide(oldPath));
    });
}

wire::Object HubworksBusObject::getTrackedObject(const std::string& path)
{
    return guarded(L"getTrackedObject", [&] {
        return wire::toWire(server_.getTrackedObject(wide(path)));
    });
}

// An empty string with 0 means there is no info; the flag tells an empty info apart from a missing
// one.
std::tuple<std::string, uint8_t> HubworksBusObject::getTrackedObjectInfo(const Object& trackedObject)
{
    return guarded(L"getTrackedObjectInfo", [&]() -> std::tuple<std::string, uint8_t> {
        const std::optional<std::wstring> info = server_.getTrackedObjectInfo(pathOf(trackedObject));
        return {info ? StringUtil::convertToUTF8(*info) : std::string(), info ? 1 : 0};
    });
}

// The reply carries the done flag and the reason, as built by answerWithReason.
void HubworksBusObject::restore(sdbus::Result<uint8_t, Error>&& result, Object trackedObject, int32_t revision)
{
    inOrder(L"restore", std::move(result), [this, trackedObject, revision] {
        return answerWithReason(server_.restore(pathOf(trackedObject), revision));
    });
}

// The date is passed to the server unchanged.
void HubworksBusObject::restoreByRevisionDate(sdbus::Result<uint8_t, Error>&& result, Object trackedObject,
                                              int64_t date)
{
    inOrder(L"restoreByRevisionDate", std::move(result), [this, trackedObject, date] {
        return answerWithReason(server_.restoreByRevisionDate(pathOf(trackedObject), date));
    });
}

// The server's wide text goes back as UTF-8.
std::string HubworksBusObject::view(const Object& trackedObject, const int32_t& revision)
{
    return guarded(L"view", [&] {
        return StringUtil::convertToUTF8(server_.view(pathOf(trackedObject), revision));
    });
}

std::string HubworksBusObject::viewByRevisionDate(const Object& trackedObject, const int64_t& date)
{
    return guarded(L"viewByRevisionDate", [&] {
        return StringUtil::convertToUTF8(server_.viewByRevisionDate(pathOf(trackedObject), date));
    });
}

// The target path goes to the server in wide form; its bool comes back as a byte.
void HubworksBusObject::exportRevision(sdbus::Result<uint8_t>&& result, Object trackedObject, int32_t revision,
                                       std::string targetPath)
{
    inOrder(L"exportRevision", std::move(result), [this, trackedObject, revision, targetPath] {
        return server_.exportRevision(pathOf(trackedObject), revision, wide(targetPath)) ? 1 : 0;
    });
}

void HubworksBusObject::exportByRevisionDate(sdbus::Result<uint8_t>&& result, Object trackedObject, int64_t date,
                                             std::string targetPath)
{
    inOrder(L"exportByRevisionDate", std::move(result), [this, trackedObject, date, targetPath] {
        return server_.exportByRevisionDate(pathOf(trackedObject), date, wide(targetPath)) ? 1 : 0;
    });
}

// The tag text is made wide before it reaches the server.
void HubworksBusObject::addTag(sdbus::Result<uint8_t>&& result, Object trackedObject, std::string tag)
{
    inOrder(L"addTag", std::move(result), [this, trackedObject, tag] {
        return server_.addTag(pathOf(trackedObject), wide(tag)) ? 1 : 0;
    });
}

// Runs directly, not queued. The flag and the converted ErrorResult travel together.
std::tuple<uint8_t, wire::Error> HubworksBusObject::isInSync(const Object& trackedObject)
{
    return guarded(L"isInSync", [&]() -> std::tuple<uint8_t, wire::Error> {
        const auto [inSync, result] = server_.isInSync(pathOf(trackedObject));
        return {inSync ? 1 : 0, wire::toWire(result)};
    });
}

// A missing answer gives an empty list and 0, so the caller can tell a failure from a folder with
// no objects.
std::tuple<std::vector<wire::Object>, uint8_t> HubworksBusObject::getAllDirectoryObjects(const Object& trackedObject)
{
    return guarded(L"getAllDirectoryObjects", [&]() -> std::tuple<std::vector<wire::Object>, uint8_t> {
        std::vector<Object> objects;
        const auto answer = server_.getAllDirectoryObjects(pathOf(trackedObject));
        if (answer)
            for (const ObjectAnswer& object : *answer)
                objects.push_back(wire::toWire(object));
        return {objects, answer ? 1 : 0};
    });
}

// maxCount goes to the server unchanged. A missing answer gives an empty list with 0.
std::tuple<std::vector<wire::Revision>, uint8_t> HubworksBusObject::getRevisionInfo(const Object& trackedObject,
                                                                                   const int32_t& maxCount)
{
    return guarded(L"getRevisionInfo", [&]() -> std::tuple<std::vector<wire::Revision>, uint8_t> {
        const auto revisions = server_.getRevisionInfo(pathOf(trackedObject), maxCount);
        return {revisions ? wire::toWire(*revisions) : std::vector<Revision>(), revisions ? 1 : 0};
    });
}

// As in getRevisionInfo, 0 marks a missing answer rather than an empty history.
std::tuple<std::vector<wire::Revision>, uint8_t> HubworksBusObject::getAllDirectoryRevisions(const Object& trackedObject)
{
    return guarded(L"getAllDirectoryRevisions", [&]() -> std::tuple<std::vector<wire::Revision>, uint8_t> {
        const auto revisions = server_.getAllDirectoryRevisions(pathOf(trackedObject));
        return {revisions ? wire::toWire(*revisions) : std::vector<Revision>(), revisions ? 1 : 0};
    });
}

// The server's bool travels as a byte; the ...ByRevisionDate form below takes a date instead of a
// revision.
uint8_t HubworksBusObject::isDirectory(const Object& trackedObject, const int32_t& revision)
{
    return guarded(L"isDirectory", [&] {
        return server_.isDirectory(pathOf(trackedObject), revision) ? 1 : 0;
    });
}

uint8_t HubworksBusObject::isDirectoryByRevisionDate(const Object& trackedObject, const int64_t& date)
{
    return guarded(L"isDirectoryByRevisionDate", [&] {
        return server_.isDirectoryByRevisionDate(pathOf(trackedObject), date) ? 1 : 0;
    });
}

// The tags are flattened into one string by wire::directoryTags, and 0 marks a missing answer.
std::tuple<std::string, uint8_t> HubworksBusObject::getAllDirectoryTags(const Object& trackedObject)
{
    return guarded(L"getAllDirectoryTags", [&]() -> std::tuple<std::string, uint8_t> {
        const auto tags = server_.getAllDirectoryTags(pathOf(trackedObject));
        return {tags ? wire::directoryTags(*tags) : std::string(), tags ? 1 : 0};
    });
}

// Unlike getAllDirectoryTags, the tags go out as a list of wire::Tag.
std::tuple<std::vector<wire::Tag>, uint8_t> HubworksBusObject::getTags(const Object& trackedObject)
{
    return guarded(L"getTags", [&]() -> std::tuple<std::vector<wire::Tag>, uint8_t> {
        const auto tags = server_.getTags(pathOf(trackedObject));
        return {tags ? wire::toWire(*tags) : std::vector<wire::Tag>(), tags ? 1 : 0};
    });
}

// The path goes to the server in wide form, and the answer comes back as UTF-8.
std::string HubworksBusObject::getLeftOutCheckout(const std::string& path)
{
    return guarded(L"getLeftOutCheckout", [&] { return StringUtil::convertToUTF8(server_.getLeftOutCheckout(wide(path))); });
}

} // namespace hubworks
