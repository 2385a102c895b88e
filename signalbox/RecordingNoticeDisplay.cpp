/*
 * Turns what HeldRecordingStops answers into desktop notifications, with the pop-up taking any
 * notice the service does not show. Each incoming notice, ended teller or restarted service goes
 * through the held stops first, and their answer is presented or withdrawn. Service outcomes
 * arrive on the service's thread and are queued onto this object's thread before the pop-up or the
 * held stops are touched.
 */
#include "signalbox/RecordingNoticeDisplay.h"

#include "platform/base/TextEncoding.h"
#include "platform/dbus/DesktopNotifications.h"
#include "zbcommon/RecordingNoticeText.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

RecordingNoticeDisplay::RecordingNoticeDisplay(std::unique_ptr<platform::dbus::DesktopNotifications> service)
    : service_(std::move(service))
{
    service_->followDismissals([this](const std::string& key) {
        // Keys are folder paths in UTF-8, as present makes them; the dismissal is marked through a
        // queued call, so it runs on this object's thread.
        const std::wstring folder = QString::fromStdString(key).toStdWString();
        QMetaObject::invokeMethod(this, [this, folder] { held_.dismissed(folder); }, Qt::QueuedConnection);
    });
}

RecordingNoticeDisplay::~RecordingNoticeDisplay() = default;

void RecordingNoticeDisplay::show(const RecordingNoticeText& notice, const QString& richText, const std::string& teller)
{
    // An empty answer means the folder's shown notice stays as it is.
    if (const auto shown = held_.told(teller, {notice, richText}))
        present(*shown);
}

void RecordingNoticeDisplay::tellerEnded(const std::string& teller)
{
    for (const auto& [folder, holding] : held_.tellerEnded(teller)) {
        if (holding)
            present(*holding);
        else
            withdraw(folder);
    }
}

void RecordingNoticeDisplay::notificationServiceStarted()
{
    // What was on screen is shown again; what the user closed was read.
    for (const HeldRecordingStops::Notice& notice : held_.held())
        if (!notice.dismissed)
            present(notice);
}

void RecordingNoticeDisplay::withdrawAll(std::chrono::milliseconds limit)
{
    struct Withdrawals {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t left = 0;
    };
    // Shared, so a withdrawal that answers after the wait has timed out still finds its counter.
    const auto withdrawals = std::make_shared<Withdrawals>();
    const std::vector<HeldRecordingStops::Notice> held = held_.held();
    // With nothing held the count starts at 0, and the wait below returns at once.
    withdrawals->left = held.size();
    for (const HeldRecordingStops::Notice& notice : held) {
        // Outcomes run on the service's thread, which outlives this wait.
        service_->withdraw(QString::fromStdWString(notice.text.folder).toStdString(), [withdrawals] {
            std::lock_guard lock(withdrawals->mutex);
            --withdrawals->left;
            withdrawals->done.notify_all();
        });
    }
    std::unique_lock lock(withdrawals->mutex);
    // Returns when every withdrawal has answered or once limit has passed, whichever comes first;
    // held_ is left unchanged.
    withdrawals->done.wait_for(lock, limit, [&withdrawals] { return withdrawals->left == 0; });
}

void RecordingNoticeDisplay::withdraw(const std::wstring& folder)
{
    const QString key = QString::fromStdWString(folder);
    service_->withdraw(key.toStdString(), [this, key] {
        // Outcomes run on the service's thread: the pop-up follows them on this object's.
        QMetaObject::invokeMethod(this, [this, key] { popup_.withdrawNotice(key); }, Qt::QueuedConnection);
    });
}

void RecordingNoticeDisplay::present(const HeldRecordingStops::Notice& held)
{
    const RecordingNoticeText& notice = held.text;
    // A folder no longer tracked loses its notice on the desktop and in the pop-up instead of
    // showing it.
    if (notice.untracked) {
        withdraw(notice.folder);
        return;
    }
    const QString key = QString::fromStdWString(notice.folder);
    platform::dbus::DesktopNotice desktopNotice;
    desktopNotice.summary = platform::toUtf8(notice.headline);
    for (const std::wstring& line : notice.lines)
        desktopNotice.body += (desktopNotice.body.empty() ? "" : "\n") + platform::toUtf8(line);
    // A stop goes out with critical urgency; any other notice does not.
    desktopNotice.critical = notice.stop;
    // The folder is the key, so a later notice for the same folder replaces this one.
    desktopNotice.key = key.toStdString();
    showOnTheDesktop(std::move(desktopNotice), held.richText);
}

void RecordingNoticeDisplay::tell(const QString& key, const QString& headline, const QString& text)
{
    platform::dbus::DesktopNotice notice;
    notice.summary = headline.toStdString();
    notice.body = text.toStdString();
    notice.key = key.toStdString();
    // The pop-up gets the same words as escaped rich text, with the headline in bold.
    showOnTheDesktop(std::move(notice), "<b>" + headline.toHtmlEscaped() + "</b><br>" + text.toHtmlEscaped());
}

void RecordingNoticeDisplay::showOnTheDesktop(platform::dbus::DesktopNotice desktopNotice, const QString& richText)
{
    const QString key = QString::fromStdString(desktopNotice.key);
    // Outcomes run on the service's thread, in order: the pop-up follows them on this object's.
    const auto onThisThread = [this](std::function<void()> change) {
        QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
    };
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
