/*
 * The About page builds its link labels in code, places them in the form's layouts and sends every
 * link through the replaceable opener open. By default that opener hands web addresses to
 * QDesktopServices and local files to the desktop opener once the file is found to exist. The
 * version is read once in the constructor and kept in versionText, which the update link puts into
 * its query.
 */
#include "lookglass/pages/InfoView.h"

#include "lookglass/dialogs/DesktopOpener.h"
#include "lookglass/dialogs/FailureBoxes.h"
#include "lookglass/pages/QLinkLabel.h"

#include "zbcommon/FileUtil.h"
#include "zbcommon/PathUtil.h"

#include "ui_InfoView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>

#include <utility>

namespace {

constexpr int UPDATE_LINK_POSITION = 3; // after the version and its fixed spacer

} // namespace

QString InfoView::productSiteAddress() { return QStringLiteral("https://chronodex.quarnel.example"); }

InfoView::InfoView(QWidget* parent)
    : QWidget(parent)
    , form(std::make_unique<Ui::InfoViewClass>())
    , open([this](const QUrl& target) { openWithDesktopProgram(target); })
{
    form->setupUi(this);
    // Grows the window to at least the form's minimum size hint.
    resize(size().expandedTo(minimumSizeHint()));

    // The link is created as a child of versionBox and then placed in that box's row layout.
    QLinkLabel* updates = addLink(form->versionBox, QStringLiteral("Check for updates online"));
    form->hboxLayout2->insertWidget(UPDATE_LINK_POSITION, updates);
    // Each part starts at -1, the value the page treats as unknown.
    int major = -1;
    int minor = -1;
    int build = -1;
    FileUtil::getGuiVersion(major, minor, build);
    showVersion(major, minor, build);
    QLinkLabel* guide = addLink(form->helpBox, QStringLiteral("Open user guide"));
    QLinkLabel* support = addLink(form->helpBox, QStringLiteral("Go to online support"));
    form->gridLayout->addWidget(guide, 0, 0, 1, 1);
    form->gridLayout->addWidget(support, 1, 0, 1, 1);

    connect(updates, &QLinkLabel::linkClicked, this, &InfoView::checkForUpdates);
    connect(support, &QLinkLabel::linkClicked, this, &InfoView::goToSupport);
    connect(guide, &QLinkLabel::linkClicked, this, &InfoView::goToUserGuide);
    connect(form->logoButton, &QToolButton::clicked, this, &InfoView::goToProductPage);
}

InfoView::~InfoView() = default;

QLinkLabel* InfoView::addLink(QWidget* box, const QString& text)
{
    auto* link = new QLinkLabel(box);
    link->setText(text);
    // The object name equals the visible text, so each link can be found by its text.
    link->setObjectName(text);
    return link;
}

void InfoView::showVersion(int major, int minor, int build)
{
    // For example 2, 5 and 17 give "2.5.17".
    versionText = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
    form->versionLabel->setText(versionText);
}

// A file (the user guide) goes to the desktop's opener, which says when it cannot open it; a
// missing file is named before.
void InfoView::openWithDesktopProgram(const QUrl& target)
{
    // Addresses that are not files go to QDesktopServices unchecked.
    if (!target.isLocalFile()) {
        QDesktopServices::openUrl(target);
        return;
    }
    const QString file = target.toLocalFile();
    // The failure box is parented to the top-level window, not to this page.
    if (!QFileInfo::exists(file)) {
        showOperationFailed(window(), QCoreApplication::translate("QObject", "%1 was not found.").arg(file));
        return;
    }
    openWithDesktop(file, this);
}

// The new opener serves all four link slots and the logo button.
void InfoView::setOpener(std::function<void(const QUrl&)> opener) { open = std::move(opener); }

void InfoView::checkForUpdates()
{
    // The version text is appended as it stands, giving a query such as "?ver=2.5.17".
    open(QUrl(productSiteAddress() + QStringLiteral("/en/download/check-version?ver=") + versionText));
}

void InfoView::goToSupport() { open(QUrl(productSiteAddress() + QStringLiteral("/en/support"))); }

void InfoView::goToProductPage() { open(QUrl(productSiteAddress())); }

void InfoView::goToUserGuide()
{
    // A file URL sends the default opener down its local-file branch, where a missing guide is
    // reported.
    open(QUrl::fromLocalFile(QString::fromStdWString(PathUtil::getUserGuidePath().toString())));
}
