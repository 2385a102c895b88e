/*
 * Builds the tag dialog: the constructor reads the tracked object and its current revision through
 * off-UI-thread calls and waits for them, exec refuses to show without a valid object, and ok
 * sends the typed tag to the server. Any failure of a call leaves the dialog either unshown or
 * closed after a warning.
 */
#include "lookglass/dialogs/TagDialogWidget.h"

#include "lookglass/calls/DelegateCallThread.h"
#include "lookglass/dialogs/FailureBoxes.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/IdlCodedLists.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include "ui_TagDialogWidget.h"

#include <vector>

TagDialogWidget::TagDialogWidget(const FileLocation& path, QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::TagDialogWidgetClass>())
{
    form->setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    // Reads before any showing, so canTag and exec can answer from trackedObject.
    readTrackedObject(path);
    connect(form->okButton, &QPushButton::clicked, this, &TagDialogWidget::ok);
    connect(form->cancelButton, &QPushButton::clicked, this, &TagDialogWidget::cancel);
}

TagDialogWidget::~TagDialogWidget() = default;

void TagDialogWidget::readTrackedObject(const FileLocation& path)
{
    try {
        trackedObject = callOffUiThread<TrackedObjectManagerDelegate>(
            [path](TrackedObjectManagerDelegate& objects) { return objects.getTrackedObject(path); });
        // An unknown path stops here with the labels unfilled.
        if (!trackedObject.isValid())
            return;
        const std::vector<RevisionInfo> newest = callOffUiThread<RepositoryBrowserDelegate>(
            [object = trackedObject](RepositoryBrowserDelegate& browser) {
                std::vector<RevisionInfo> list;
                // Asks for a list with count argument 1; its first entry is taken as the current
                // version.
                browser.getRevisionInfo(object, 1, list);
                return list;
            });
        if (newest.empty()) {
            // With no revision there is nothing to tag, so the object is cleared and canTag and
            // exec see it as invalid.
            trackedObject = TrackedObjectRecord();
            return;
        }
        currentRevision = newest.front();
        fillLabels();
    } catch (const CommunicationException&) {
        // Not shown: the object stays as far as it was read.
    }
}

void TagDialogWidget::fillLabels()
{
    const FileLocation& path = trackedObject.getPathReference();
    form->revisionLabel->setText(QString::fromStdWString(path.getFileName()) + tr(" changed on ") +
                                 QString::fromStdWString(currentRevision.getDateString()) + tr(" (current version)"));
    // Only folders change the opening text; files keep the form's own.
    if (path.isDirectory())
        form->beginLabel->setText(QStringLiteral("Tag the folder and containing files"));
    form->tagEdit->clear();
}

int TagDialogWidget::exec()
{
    // Rejects without ever showing, so a caller's result check works as for a cancelled dialog.
    if (!trackedObject.isValid()) {
        reject();
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void TagDialogWidget::ok()
{
    const std::wstring text = form->tagEdit->text().toStdWString();
    // Checked before any call, so the dialog stays open with the text for editing.
    if (!isCodableText(text)) {
        // The core server's lists separate their items with this text, so such a tag cannot be
        // stored; the user may change it.
        showPlainWarning(this, tr("A tag cannot hold the text \"<>\". Please change it."));
        form->tagEdit->setFocus();
        return;
    }
    bool tagged = false;
    try {
        tagged = callOffUiThread<TrackedObjectManagerDelegate>(
            [object = trackedObject, text](TrackedObjectManagerDelegate& objects) { return objects.addTag(object, text); });
    } catch (const CommunicationException&) {
        // A lost connection is reported with the same box as a refused tag.
        tagged = false;
    }
    if (!tagged)
        showOperationFailed(this);
    // Closes after the warning too, so a failed tag is not retried from this dialog.
    accept();
}

void TagDialogWidget::cancel() { reject(); }
