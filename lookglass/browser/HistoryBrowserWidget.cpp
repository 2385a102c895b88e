/*
 * Builds and drives the history browser page: a folder list behind a sorting proxy and a file
 * list, each with its own model, sharing one version slider, one pair of date and time editors and
 * one folder box. currentModel points at the model of the page shown, and the slider, editors and
 * buttons act on it. User choices go into the model through selectVersion, selectDateTime and
 * setShowTaggedOnly, which then call updateView to push the model's selected point back into the
 * slider, notices, editors and file list. While updateView sets the slider, `updating` makes
 * selectVersion ignore the resulting signal, so the two do not feed each other.
 */
#include "lookglass/browser/HistoryBrowserWidget.h"

#include "lookglass/browser/BrowserCall.h"
#include "lookglass/browser/ColumnsToContents.h"
#include "lookglass/browser/FolderComboBox.h"
#include "lookglass/browser/TagDialogLauncher.h"
#include "lookglass/dialogs/DesktopOpener.h"
#include "lookglass/widgets/ChosenRevisionTime.h"
#include "lookglass/widgets/QDateComboBox.h"
#include "lookglass/widgets/QDragableTreeView.h"
#include "lookglass/widgets/QInfoFader.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "ui_HistoryBrowserWidget.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/RevisionDate.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TimeUtil.h"

#include <QFileIconProvider>
#include <QHeaderView>
#include <QSignalBlocker>

#include <algorithm>
#include <iterator>

namespace {

// How long the folder-missing and no-tag notices stay.
constexpr int NOTICE_MILLISECONDS = 2000;
// Long enough to be read: the tray has told why.
constexpr int STOPPED_NOTICE_MILLISECONDS = 8000;

// A revision time turned into its date and time fields as a local QDateTime; the editors are set
// from it and compared against it.
QDateTime localDateTimeOf(std::int64_t revisionTime)
{
    const RevisionDate date = TimeUtil::getRevisionDate(revisionTime);
    return QDateTime(QDate(date.getYear(), date.getMonth(), date.getDay()),
                     QTime(date.getHour(), date.getMinute(), date.getSecond()));
}

// Widths of the visible columns from column 1 on: column 0 of each list is hidden, so column c
// takes entry c - 1; the folder list has one column more.
constexpr int FILE_COLUMN_WIDTHS[] = {150, 120, 117, 45};
constexpr int FOLDER_COLUMN_WIDTHS[] = {150, 80, 120, 117, 45};

// The column's header text is never cut ("Version" in 45 pixels).
void setColumnWidthAtLeastHeader(QTreeView& list, int column, int width)
{
    list.setColumnWidth(column, std::max(width, list.header()->sectionSizeHint(column)));
}

} // namespace

HistoryBrowserWidget::HistoryBrowserWidget(QWidget* parent)
    : QWidget(parent), form(std::make_unique<Ui::HistoryBrowserWidgetClass>()), fileOpener(openWithDesktop),
      tagDialogRunner(runTagDialog)
{
    setUpForm();
    setUpLists();
    // currentModel must point at a model before the check box reads the tagged-only state from it.
    currentModel = &folderModel;
    showingFile = 0;
    form->stackedHistoryList->setCurrentWidget(form->dirHistoryPage);
    {
        // Blocked so setting the box's initial state does not call setShowTaggedOnly and write the
        // default back to the server.
        const QSignalBlocker blocker(form->showTaggedOnlyCheck);
        form->showTaggedOnlyCheck->setChecked(currentModel->showTaggedOnly());
    }
    connectSignals();
    QFileIconProvider icons;
    folderIcon = icons.icon(QFileIconProvider::Folder);
    fileIcon = icons.icon(QFileIconProvider::File);
    setActionUiControls();
}

HistoryBrowserWidget::~HistoryBrowserWidget() = default;

void HistoryBrowserWidget::setFileOpener(FileOpener opener) { fileOpener = std::move(opener); }

void HistoryBrowserWidget::setTagDialogRunner(TagDialogRunner runner) { tagDialogRunner = std::move(runner); }

void HistoryBrowserWidget::setUpForm()
{
    form->setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    folderBox = form->foldersComboBox;

    // The date box and slider are built here and inserted at fixed places in the form's layouts.
    dateBox = new QDateComboBox(form->dateTimeGroupBox);
    dateBox->setObjectName(QStringLiteral("dateBox"));
    form->vboxLayout1->insertWidget(0, dateBox);

    versionSlider = new QVersionSlider(form->groupBox);
    versionSlider->setObjectName(QStringLiteral("versionSlider"));
    form->hboxLayout5->insertWidget(1, versionSlider);

    fileList = replaceByDragableView(form->fileHistoryList);
    folderList = replaceByDragableView(form->dirHistoryList);
    // The notice is a child of the folder list, so it appears over the folder list.
    notice = new QInfoFader(folderList);
    notice->setObjectName(QStringLiteral("notice"));
}

// The form holds plain tree views in the lists' places: a list needs the page as its owner.
QDragableTreeView* HistoryBrowserWidget::replaceByDragableView(QWidget* placeholder)
{
    auto* view = new QDragableTreeView(*this, placeholder->parentWidget());
    view->setObjectName(placeholder->objectName());
    // replaceWidget hands back the layout item that held the placeholder; deleting it frees the
    // item, and the placeholder itself is deleted next.
    delete placeholder->parentWidget()->layout()->replaceWidget(placeholder, view);
    delete placeholder;
    return view;
}

void HistoryBrowserWidget::setUpLists()
{
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList->setRootIsDecorated(false);
    fileList->setUniformRowHeights(true);
    fileList->setModel(&fileModel);
    fileList->setColumnHidden(0, true);
    // For example, column 4 of the file list gets 45 pixels, or more if its header needs it.
    for (int column = 1; column <= 4; ++column)
        setColumnWidthAtLeastHeader(*fileList, column, FILE_COLUMN_WIDTHS[column - 1]);

    folderProxy.setSourceModel(&folderModel);
    // The folder list goes through the proxy, so its view indexes must be mapped to folderModel
    // rows, as openTrackedObject and selectFolderObjects do.
    folderList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    folderList->setRootIsDecorated(false);
    folderList->setUniformRowHeights(true);
    folderList->setModel(&folderProxy);
    folderList->setColumnHidden(0, true);
    folderList->header()->setSectionsClickable(true);
    folderList->header()->setSortIndicatorShown(true);
    folderList->setSortingEnabled(true);
    // After the sort indicator, whose room the headers' size hints include.
    for (int column = 1; column <= 5; ++column)
        setColumnWidthAtLeastHeader(*folderList, column, FOLDER_COLUMN_WIDTHS[column - 1]);
    new ColumnsToContents(*folderList, {std::begin(FOLDER_COLUMN_WIDTHS), std::end(FOLDER_COLUMN_WIDTHS)});
    new ColumnsToContents(*fileList, {std::begin(FILE_COLUMN_WIDTHS), std::end(FILE_COLUMN_WIDTHS)});
}

void HistoryBrowserWidget::connectSignals()
{
    connect(folderList, &QAbstractItemView::doubleClicked, this, &HistoryBrowserWidget::openTrackedObject);
    connect(folderList, &QAbstractItemView::clicked, this, &HistoryBrowserWidget::setActionUiControls);
    connect(fileList, &QAbstractItemView::doubleClicked, this, &HistoryBrowserWidget::viewTrackedObject);
    // Connected in this order, so the version is selected before the action controls are updated.
    connect(fileList, &QAbstractItemView::pressed, this, &HistoryBrowserWidget::selectFileVersion);
    connect(fileList, &QAbstractItemView::pressed, this, &HistoryBrowserWidget::setActionUiControls);
    // Keys and drag selections change the selection without a click.
    connect(folderList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryBrowserWidget::setActionUiControls);
    connect(fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryBrowserWidget::setActionUiControls);
    connect(versionSlider, &QVersionSlider::valueChanged, this, &HistoryBrowserWidget::selectVersion);
    connect(dateBox, &QDateComboBox::dateChanged, this, &HistoryBrowserWidget::selectDateTime);
    connect(form->timeEdit, &QTimeEdit::timeChanged, this, &HistoryBrowserWidget::selectDateTime);
    // A box change browses to its text; code that changes the box sets `updating` to stop this.
    connect(folderBox, &QComboBox::currentTextChanged, this,
            [this](const QString& path) { browseToAppendingHistory(path); });
    connect(form->backButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::browseBack);
    connect(form->forwardButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::browseForward);
    connect(form->upButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::browseUp);
    connect(form->nextButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::selectNextVersion);
    connect(form->previousButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::selectPreviousVersion);
    connect(form->viewButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::viewTrackedObject);
    connect(form->restoreButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::restoreTrackedObject);
    connect(form->historyButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::viewHistory);
    connect(form->tagButton, &QAbstractButton::clicked, this, &HistoryBrowserWidget::tag);
    connect(form->showTaggedOnlyCheck, &QCheckBox::stateChanged, this, &HistoryBrowserWidget::setShowTaggedOnly);
    deferTimer.setSingleShot(true);
    connect(&deferTimer, &QTimer::timeout, this, &HistoryBrowserWidget::browseToSelected);
}

void HistoryBrowserWidget::updateView(bool rangeChanged)
{
    updating = true;
    bool moveSlider = true;
    if (rangeChanged) {
        // With 5 versions the slider runs 0 to 4 and the label reads "4 total changes"; with none,
        // last is -1, the slider is disabled and its maximum is 0.
        int last = currentModel->versionCount() - 1;
        versionSlider->setEnabled(last >= 0);
        last = std::max(last, 0);
        versionSlider->setMinimum(0);
        versionSlider->setMaximum(last);
        form->totalChangesLabel->setText(QStringLiteral("%1 total changes").arg(last));
    } else {
        // Without a range change the slider moves only when the model's index differs from it.
        moveSlider = currentModel->selectedIndex() != versionSlider->value();
    }
    if (moveSlider) {
        // setValue emits valueChanged, which selectVersion ignores while `updating` is set.
        versionSlider->setValue(currentModel->selectedIndex());
        if (showingFile || currentModel->folderExistsAtSelection())
            notice->hideMessage();
        else if (currentModel->showTaggedOnly())
            notice->showMessage(QStringLiteral("No tag for folder\nat selected time"), NOTICE_MILLISECONDS);
        else
            notice->showMessage(QStringLiteral("Folder did not exist\nat selected time"), NOTICE_MILLISECONDS);
    }
    // Shown only when the range changes on the folder page, so selecting another version does not
    // repeat it.
    if (rangeChanged && !showingFile && folderModel.isRecordingStopped())
        notice->showMessage(QStringLiteral("Changes here are not\nbeing recorded now"), STOPPED_NOTICE_MILLISECONDS);
    updating = false;
    showSelectionInEditors();
    showSelectionInFileList();
}

// The editors' change signals are blocked while the page sets them: setting the date first
// would otherwise select that date with the old time.
void HistoryBrowserWidget::showSelectionInEditors()
{
    const std::int64_t selected = currentModel->selectedDate();
    // With no date selected the editors show today at midnight.
    const QDateTime target = selected != 0 ? localDateTimeOf(selected) : QDateTime(QDate::currentDate(), QTime(0, 0));
    const QSignalBlocker dateBlocker(dateBox);
    const QSignalBlocker timeBlocker(form->timeEdit);
    if (dateBox->date() != target.date())
        dateBox->setDate(target.date());
    if (form->timeEdit->time() != target.time())
        form->timeEdit->setTime(target.time());
}

void HistoryBrowserWidget::showSelectionInFileList()
{
    if (!showingFile)
        return;
    // The file list shows the newest version first: with 5 versions, index 4 is row 0 and index 0
    // is row 4.
    const int row = fileModel.versionCount() - 1 - fileModel.selectedIndex();
    if (fileList->currentIndex().row() != row)
        fileList->setCurrentIndex(fileModel.index(row, 1));
}

bool HistoryBrowserWidget::editorsShowSelection(QDate date, QTime time) const
{
    const std::int64_t selected = currentModel->selectedDate();
    // No selected date never matches, so selectDateTime goes on to choose one.
    if (selected == 0)
        return false;
    const QDateTime shown = localDateTimeOf(selected);
    // Milliseconds are dropped from the edited time, since the shown time has whole seconds.
    return shown.date() == date && shown.time() == QTime(time.hour(), time.minute(), time.second());
}

bool HistoryBrowserWidget::showsNewestPoint() const
{
    // An index at or past the last one counts as newest.
    return currentModel->selectedIndex() >= currentModel->versionCount() - 1;
}

void HistoryBrowserWidget::selectVersion(int idx)
{
    const int count = currentModel->versionCount();
    // Ignored while updateView sets the slider, when unchanged, or with no versions. Out-of-range
    // indexes are clamped: 7 with 5 versions selects 4, so next at the newest stays there.
    if (updating || idx == currentModel->selectedIndex() || count <= 0)
        return;
    idx = std::clamp(idx, 0, count - 1);
    currentModel->selectVersion(idx);
    updateView(false);
    setActionUiControls();
}

void HistoryBrowserWidget::selectNextVersion() { selectVersion(currentModel->selectedIndex() + 1); }

void HistoryBrowserWidget::selectPreviousVersion() { selectVersion(currentModel->selectedIndex() - 1); }

void HistoryBrowserWidget::selectFileVersion(const QModelIndex& rowCol)
{
    // The row-to-index mapping of showSelectionInFileList reversed: row 0 of 5 selects index 4.
    selectVersion(currentModel->versionCount() - rowCol.row() - 1);
}

void HistoryBrowserWidget::selectDateTime()
{
    QDate date = dateBox->date();
    QTime time = form->timeEdit->time();
    // Editors that already show the selection select nothing new.
    if (editorsShowSelection(date, time))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // A date or time in the future is brought back to now.
    if (date > now.date())
        date = now.date();
    if (date == now.date() && time > now.time())
        time = now.time();
    // Seconds are the finest step passed on; a time chosenRevisionTime cannot place leaves the
    // selection as it is.
    const std::optional<std::int64_t> chosen = chosenRevisionTime(date, QTime(time.hour(), time.minute(), time.second()));
    if (!chosen)
        return;
    currentModel->selectDate(*chosen);
    updateView(false);
    setActionUiControls();
}

void HistoryBrowserWidget::setShowTaggedOnly(int state)
{
    const bool tagged = state == Qt::Checked;
    try {
        callOffUiThread([tagged] {
            SystemAdminDelegate admin;
            admin.setTaggedOnlyDefault(tagged);
            return true;
        });
    } catch (const CommunicationException&) {
        // The lists still switch: the default only decides how the next start shows them.
    }
    // Both models switch, so the page not shown matches when it is shown next.
    fileModel.setShowTaggedOnly(tagged);
    folderModel.setShowTaggedOnly(tagged);
    // The breadcrumb and a full range update follow, since the versions counted change with the
    // setting.
    updateBreadcrumb();
    updateView(true);
    setActionUiControls();
}
