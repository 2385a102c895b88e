/*
 * Runs the context menu's commands away from the host thread. run drops every command once stop
 * has been called. It hands starting to track to AsyncStartTracking at once and posts every other
 * command to a SerialWorker. The worker builds one Context from the shared helper, and each posted
 * command runs through execute with it. Failures reach the user through the helper: a
 * CommunicationException caught in execute, or the text the worker passes to its error handler,
 * which logs it and shows the generic failure text.
 */
#include "pathbadge/core/MenuCommandWorker.h"

#include "pathbadge/core/AsyncStartTracking.h"
#include "pathbadge/core/HelperRequest.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/GUIDelegate.h"
#include "zbcommon/Logger.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

namespace pathbadge {

namespace {

constexpr const wchar_t* COMMAND_SOURCE = L"CZBShExt::InvokeCommand ";

// Why an item in a checkout that is left out has no history and cannot be tagged.
std::wstring leftOutText(const MenuCommand& command)
{
    // When the item is the checkout itself, e.g. path and checkout both C:\src\app, the text calls
    // it the user's checkout. Otherwise it names the checkout the item lies in.
    const std::wstring where = command.path == command.leftOutCheckout
                                   ? command.path + L" is your own Subversion checkout"
                                   : command.path + L" lies in your own Subversion checkout " + command.leftOutCheckout;
    // Only history and tag reach this text, so every code but tag gets the history wording.
    const std::wstring so = command.code == COMMAND_TAG ? L"it cannot be tagged." : L"it has no history in Chronodex.";
    return where + L", which Chronodex leaves out: nothing in it is recorded, so " + so;
}

} // namespace

// Holds what a command needs: the helper to show results, and one job delegate shared by pause,
// resume, include and exclude.
struct MenuCommandWorker::Context {
    explicit Context(std::shared_ptr<HelperLauncher> helper_) : helper(std::move(helper_)) {}
    std::shared_ptr<HelperLauncher> helper;
    TrackingJobManagerDelegate jobs;
};

MenuCommandWorker::MenuCommandWorker(std::shared_ptr<HelperLauncher> helper)
    : helper_(helper)
    , worker_([helper] { return std::make_unique<Context>(helper); },
              [helper](const char* what) {
                  Logger::getInstance()->errorf(COMMAND_SOURCE, L"The command failed: %S", what);
                  helper->showError(OPERATION_FAILED_TEXT);
              })
{
}

MenuCommandWorker::~MenuCommandWorker()
{
    stop();
}

void MenuCommandWorker::run(const MenuCommand& command)
{
    // Checked first, so after stop even starting to track is dropped, not only posted commands.
    if (stopped_)
        return;
    if (command.code == COMMAND_START_TRACKING) {
        AsyncStartTracking::launch(FileLocation(command.path), helper_);
        return;
    }
    // The command is captured by value, so the queued job keeps its own copy after the caller's
    // command is gone.
    worker_.post([command](Context& context) { execute(context, command); });
}

void MenuCommandWorker::stop()
{
    stopped_ = true;
    worker_.stop();
}

void MenuCommandWorker::execute(Context& context, const MenuCommand& command)
{
    // For history and tag, an item in a left-out checkout gets an explanation instead of the
    // command; an empty leftOutCheckout means none.
    const bool saysWhyLeftOut = command.code == COMMAND_HISTORY || command.code == COMMAND_TAG;
    if (saysWhyLeftOut && !command.leftOutCheckout.empty()) {
        context.helper->showInformation(leftOutText(command));
        return;
    }
    try {
        switch (command.code) {
        case COMMAND_HISTORY:
            GUIDelegate().showHistoryBrowser(FileLocation(command.path));
            break;
        case COMMAND_PAUSE:
            context.jobs.pauseTrackingJob(command.job.getId());
            context.helper->showInformation(L"Tracking is now paused for this folder.");
            break;
        case COMMAND_RESUME:
            context.jobs.resumeTrackingJob(command.job.getId());
            context.helper->showInformation(L"Tracking is now active for this folder.");
            break;
        case COMMAND_TAG:
            GUIDelegate().showTagDialog(FileLocation(command.path));
            break;
        case COMMAND_INCLUDE:
        case COMMAND_EXCLUDE:
            changeInclusion(context, command);
            break;
        // Every other code, the revision items among them, asks the helper to view or restore the
        // chosen revision of the recorded object.
        default:
            context.helper->launch(viewOrRestoreRequest(command.object, command.revision));
            break;
        }
    } catch (const CommunicationException&) {
        Logger::getInstance()->errorf(COMMAND_SOURCE, L"Failed to make COM call!");
        context.helper->showError(OPERATION_FAILED_TEXT);
    }
}

void MenuCommandWorker::changeInclusion(Context& context, const MenuCommand& command)
{
    const FileLocation location(command.path);
    // A nonzero result code is a refusal; its message is shown under the generic failure text.
    const ErrorData result = command.code == COMMAND_INCLUDE ? context.jobs.includeToTracking(location)
                                                            : context.jobs.excludeFromTracking(location);
    // The core server's refusal is the user's to see, not to be dropped.
    if (result.code != 0)
        context.helper->showError(std::wstring(OPERATION_FAILED_TEXT) + L"\n" + result.message);
}

} // namespace pathbadge
