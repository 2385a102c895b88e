#include "signalbox/RecordingNoticeDisplay.h"

#include "platform/base/TextEncoding.h"
#include "platform/dbus/DesktopNotifications.h"
#include "zbcommon/RecordingNoticeText.h"

#include <utility>

RecordingNoticeDisplay::RecordingNoticeDisplay(std::unique_ptr<platform::dbus::DesktopNotifications> service)
    : service_(std::move(service))
{
}

RecordingNoticeDisplay::~RecordingNoticeDisplay() = default;

void RecordingNoticeDisplay::show(const RecordingNoticeText& notice, const QString& richText)
{
    const QString key = QString::fromStdWString(notice.folder);
    platform::dbus::DesktopNotice desktopNotice;
    desktopNotice.summary = platform::toUtf8(notice.headline);
    for (const std::wstring& line : notice.lines)
        desktopNotice.body += (desktopNotice.body.empty() ? "" : "\n") + platform::toUtf8(line);
    desktopNotice.critical = notice.stop;
    desktopNotice.key = key.toStdString();
    service_->show(std::move(desktopNotice), [this, key, richText](bool shown) {
        if (shown)
            return;
        // Runs on the service's thread: the pop-up is shown on this object's.
        QMetaObject::invokeMethod(
            this,
            [this, key, richText] {
                popup_.showNotice(key, richText);
                emit shownInPopup();
            },
            Qt::QueuedConnection);
    });
}
