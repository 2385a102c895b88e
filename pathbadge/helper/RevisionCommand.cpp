/*
 * Views or restores one revision of a tracked object for the helper program. Each call makes a
 * TrackedObjectManagerDelegate on a thread of its own through callOffTheUiThread, while the UI
 * thread keeps serving events. A communication failure is logged and ends in the generic failure
 * box. A viewed copy loses its execute bits before the desktop opener is asked to open it, and an
 * opener failure is shown with its own sentence.
 */
#include "RevisionCommand.h"

#include "HelperBoxes.h"
#include "OffUiThread.h"

#include "platform/base/TextEncoding.h"
#include "platform/qt/DesktopOpener.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/Logger.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>

namespace fs = std::filesystem;

namespace {
constexpr const wchar_t* SOURCE = L"RevisionCommand";
} // namespace

RevisionCommand::RevisionCommand(const TrackedObjectRecord& object, int revision)
    : object_(object)
    , revision_(revision)
{
}

void RevisionCommand::view()
{
    std::wstring copy;
    try {
        // The lambda captures copies of the object and the revision, so the other thread does not
        // reach into this command.
        copy = callOffTheUiThread<std::wstring>([object = object_, revision = revision_] {
            TrackedObjectManagerDelegate objects;
            return objects.view(object, revision).toString();
        });
    } catch (const CommunicationException&) {
        Logger::getInstance()->errorf(SOURCE, L"Failed to make COM call!");
    }
    if (copy.empty()) {
        showFailure();
        return;
    }
    // The copy's path is converted to UTF-8 to build the filesystem path.
    const fs::path path(platform::toUtf8(copy));
    if (!makeNotExecutable(path)) {
        Logger::getInstance()->errorf(SOURCE, L"The copy %s cannot be made safe to open", copy.c_str());
        showFailure();
        return;
    }
    if (const auto failure = open(path)) {
        Logger::getInstance()->errorf(L"openWithDesktop", L"Cannot open %s: %s", copy.c_str(),
                                      failure->logText().toStdWString().c_str());
        showHelperBox({pathbadge::HelperBox::Kind::Error,
                       std::wstring(pathbadge::OPERATION_FAILED_TEXT) + L"\n" + failure->sentence.toStdWString()});
    }
}

void RevisionCommand::restore()
{
    bool restored = false;
    try {
        restored = callOffTheUiThread<bool>([object = object_, revision = revision_] {
            TrackedObjectManagerDelegate objects;
            return objects.restore(object, revision);
        });
    } catch (const CommunicationException&) {
        Logger::getInstance()->errorf(SOURCE, L"Failed to make COM call!");
    }
    // A false answer and a caught communication failure both end in the failure box.
    if (!restored)
        showFailure();
}

bool RevisionCommand::makeNotExecutable(const fs::path& path)
{
    std::error_code error;
    // symlink_status judges a link as itself. Anything that is not a regular file, such as a link
    // or a directory, is accepted with its permissions unchanged.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error)
        return false;
    if (status.type() != fs::file_type::regular)
        return true;
    const auto executable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(path, executable, fs::perm_options::remove, error);
    // The removal succeeds only when no execute bit remains on a fresh status read; for example,
    // rwxr-xr-x becomes rw-r--r--.
    return !error && (fs::status(path, error).permissions() & executable) == fs::perms::none && !error;
}

// The helper ends after its command, so it waits for the opener's answer (not for the program
// the opener starts) to tell the user when the copy could not be opened.
std::optional<platform::OpenerFailure> RevisionCommand::open(const fs::path& path)
{
    std::optional<platform::OpenerFailure> outcome;
    // The flag covers a callback that runs before exec: quitting a loop that has not started has
    // no effect, so exec would otherwise wait forever.
    bool answered = false;
    QEventLoop loop;
    platform::openWithDesktop(QString::fromStdString(path.string()),
                              [&](const std::optional<platform::OpenerFailure>& failure) {
                                  outcome = failure;
                                  answered = true;
                                  loop.quit();
                              });
    if (!answered)
        loop.exec();
    return outcome;
}

void RevisionCommand::showFailure() const
{
    showHelperBox({pathbadge::HelperBox::Kind::Error, pathbadge::OPERATION_FAILED_TEXT});
}
