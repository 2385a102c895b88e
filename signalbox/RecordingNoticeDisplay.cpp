#include "signalbox/RecordingNoticeDisplay.h"

#include "platform/base/TextEncoding.h"
#include "platform/dbus/DesktopNotifications.h"
#include "zbcommon/RecordingNoticeText.h"

#include <functional>
#include <utility>

RecordingNoticeDisplay::RecordingNoticeDisplay(std::unique_ptr<platform::dbus::DesktopNotifications> service)
    : service_(std::move(service))
{
}

RecordingNoticeDisplay::~RecordingNoticeDisplay() = default;

void RecordingNoticeDisplay::show(const RecordingNoticeText& notice, const QString& richText)
{
    const QString key = QString::fromStdWString(notice.folder);
    // Outcomes run on the service's thread, in order: the pop-up follows them on this object's.
    const auto onThisThread = [this](std::function<void()> change) {
        QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
    };
    if (notice.untracked) {
        service_->withdraw(key.toStdString(), [onThisThread, this, key] {
            onThisThread([this, key] { popup_.withdrawNotice(key); });
        });
        return;
    }
    platform::dbus::DesktopNotice desktopNotice;
    desktopNotice.summary = platform::toUtf8(notice.headline);
    for (const std::wstring& line : notice.lines)
        desktopNotice.body += (desktopNotice.body.empty() ? "" : "\n") + platform::toUtf8(line);
    desktopNotice.critical = notice.stop;
    desktopNotice.key = key.toStdString();
    service_->show(std::move(desktopNotice), [onThisThread, this, key, richText](bool shown) {
        // One place only: a notice the desktop shows (also one that answered late) leaves the pop-up.
        if (shown) {
            onThisThread([this, key] { popup_.withdrawNotice(key); });
            return;
        }
        onThisThread([this, key, richText] {
            popup_.showNotice(key, richText);
            emit shownInPopup();
        });
    });
}
