/*
 * Runs one delayed start of folder tracking on a thread-pool timer and reports the outcome through
 * the helper program. launch builds the object, arms it for 500 ms and lets go of it. fire asks a
 * freshly made delegate to create a tracking job with defaults, shows an information or error box,
 * and disposes of the object whatever happened.
 */
#include "pathbadge/core/AsyncStartTracking.h"

#include "pathbadge/core/HelperRequest.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/Logger.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

namespace pathbadge {

namespace {
constexpr const wchar_t* SOURCE = L"AsyncStartTracking::fire";
} // namespace

void AsyncStartTracking::launch(const FileLocation& folder, std::shared_ptr<HelperLauncher> helper,
                                DelegateFactory makeDelegate)
{
    // Held in a unique_ptr until start returns, so a throw while arming deletes the object instead
    // of leaking it.
    std::unique_ptr<AsyncStartTracking> timer(new AsyncStartTracking(folder, std::move(helper), std::move(makeDelegate)));
    timer->setDueTime(DELAY_MILLISECONDS);
    timer->start();
    // From here on the timer owns itself: its `fire` ends with `dispose`.
    timer.release();
}

AsyncStartTracking::AsyncStartTracking(const FileLocation& folder_, std::shared_ptr<HelperLauncher> helper,
                                       DelegateFactory makeDelegate)
    : folder(folder_)
    , helper_(std::move(helper))
    , makeDelegate_(makeDelegate ? std::move(makeDelegate)
                                 : [] { return std::make_unique<TrackingJobManagerDelegate>(); })
{
}

AsyncStartTracking::~AsyncStartTracking() = default;

void AsyncStartTracking::fire()
{
    // Nothing may leave this thread: the host would end.
    try {
        startTracking();
    } catch (const std::exception& error) {
        reportUnexpected(error.what());
    } catch (...) {
        reportUnexpected("unknown exception");
    }
    // Reached on every path, since every exception is caught above.
    dispose();
}

void AsyncStartTracking::reportUnexpected(const char* what) noexcept
{
    try {
        Logger::getInstance()->errorf(SOURCE, L"Could not start tracking of %s: %S", folder.toString().c_str(), what);
        helper_->showError(OPERATION_FAILED_TEXT);
    } catch (...) {
        // Nothing more can be told.
    }
}

void AsyncStartTracking::startTracking()
{
    std::wstring text;
    bool failed = false;
    try {
        const std::unique_ptr<TrackingJobManagerDelegate> jobs = makeDelegate_();
        int newId = 0;
        const ErrorData result = jobs->createTrackingJobWithDefaults(folder, newId);
        failed = result.code != 0;
        // The failure box carries the generic text, a line break and the server's own message.
        text = failed ? std::wstring(OPERATION_FAILED_TEXT) + L"\n" + result.message
                      : L"Started tracking of folder " + folder.toString();
    } catch (const CommunicationException&) {
        Logger::getInstance()->errorf(SOURCE, L"Failed to make COM call!");
        failed = true;
        text = OPERATION_FAILED_TEXT;
    }
    // This step sits outside the try, so a throw while launching the helper goes to fire's
    // handlers, which log it and try an error box once more.
    if (failed)
        helper_->showError(text);
    else
        helper_->showInformation(text);
}

} // namespace pathbadge
