/*
 * Runs the start-tracking dialog: the user types or chooses a folder, may unfold the options
 * editor, and Ok closes only when the caller's acceptance check agrees. Each change in the
 * options' visibility arms a short timer that sets the dialog's height about its middle once the
 * layout has settled.
 */
#include "lookglass/dialogs/StartTrackingDialog.h"

#include "lookglass/dialogs/DialogPlacement.h"
#include "lookglass/dialogs/TypedFolder.h"

#include "ui_StartTrackingDialog.h"

#include <QFileDialog>
#include <QTimer>

namespace {

// Long enough for the layout to take in a change of what is visible before the height is set.
constexpr int resizeDelayMilliseconds = 100;
// What the folder field shows whole: an everyday path, not only its end.
const QString everydayPath = QStringLiteral("/home/username/Documents/Projects/Reports 2026");

} // namespace

StartTrackingDialog::StartTrackingDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::StartTrackingDialogClass>())
{
    form->setupUi(this);
    // Wide enough for the sample path plus two "M" widths, so an ordinary path shows whole.
    form->folderEdit->setMinimumWidth(form->folderEdit->fontMetrics().horizontalAdvance(everydayPath + QStringLiteral("MM")));
    resize(size().expandedTo(minimumSizeHint()));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // After the resize, so the dialog is centred at the size it opens with.
    placeOverParent(*this, parent);
    // Hidden at start, matching optionsShown's false.
    form->optionsTab->hide();
    // Return in the folder field presses no button.
    for (QPushButton* button : {form->chooseButton, form->okButton, form->cancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(form->optionsButton, &QToolButton::clicked, this, &StartTrackingDialog::toggleOptions);
    connect(form->chooseButton, &QPushButton::clicked, this, &StartTrackingDialog::showBrowseDialog);
    connect(form->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(form->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

StartTrackingDialog::~StartTrackingDialog() = default;

void StartTrackingDialog::setOptions(const TrackingOptions& options)
{
    form->optionsTab->setOptions(options);
}

TrackingOptions StartTrackingDialog::getOptions() const
{
    return form->optionsTab->getOptions();
}

FileLocation StartTrackingDialog::getFolder() const
{
    return typedFolder(form->folderEdit->text());
}

int StartTrackingDialog::execDialog()
{
    // Armed before exec, so it fires once the dialog runs its own event loop and is laid out.
    startResizeTimer();
    return exec();
}

void StartTrackingDialog::setAcceptance(std::function<bool()> acceptance_)
{
    acceptance = std::move(acceptance_);
}

void StartTrackingDialog::accept()
{
    // With no folder typed, the check is skipped and Ok closes the dialog; the caller learns of it
    // from getFolder's empty location.
    if (acceptance && !getFolder().isEmpty() && !acceptance())
        return;
    QDialog::accept();
}

void StartTrackingDialog::startResizeTimer()
{
    // A new single-shot timer on each call, parented to the dialog.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &StartTrackingDialog::resizeAccordingOptionsCallback);
    timer->start(resizeDelayMilliseconds);
}

void StartTrackingDialog::toggleOptions()
{
    optionsShown = !optionsShown;
    // Flipping visibility changes the minimum height that the timer's callback then applies.
    form->optionsTab->setVisible(optionsShown);
    startResizeTimer();
}

void StartTrackingDialog::resizeAccordingOptionsCallback()
{
    // About its middle, so that the dialog stays centred over the window it was placed over.
    resizeHeightAboutMiddle(*this, minimumSize().height());
}

QFileDialog* StartTrackingDialog::getBrowseDialog()
{
    // Made once and parented to this dialog; later calls reuse it.
    if (!browseDialog)
        browseDialog = new QFileDialog(this, tr("Choose folder to track"), chooserStartFolder(), QString());
    browseDialog->setFileMode(QFileDialog::Directory);
    browseDialog->setOption(QFileDialog::ShowDirsOnly, true);
    // Set again on every use, so each showing starts at chooserStartFolder.
    browseDialog->setDirectory(chooserStartFolder());
    return browseDialog;
}

void StartTrackingDialog::showBrowseDialog()
{
    QFileDialog* chooser = getBrowseDialog();
    if (chooser->exec() != QDialog::Accepted)
        return;
    const QStringList selected = chooser->selectedFiles();
    // The first chosen folder replaces the text; a rejected or empty choice keeps it.
    if (!selected.isEmpty())
        form->folderEdit->setText(selected.first());
}
