/*
 * Runs the move-repository dialog: both fields start at the current path, the current one greyed,
 * and accept checks the typed folder through repositoryMoveRefusal before closing. The browse
 * button fills the new field from a folder chooser made once and reused.
 */
#include "lookglass/dialogs/MoveRepositoryDialog.h"

#include "lookglass/dialogs/DialogPlacement.h"
#include "lookglass/dialogs/TypedFolder.h"

#include "ui_MoveRepositoryDialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

MoveRepositoryDialog::MoveRepositoryDialog(const FileLocation& currentLocation_, QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::MoveRepositoryDialogClass>()), currentLocation(currentLocation_)
{
    form->setupUi(this);
    const QString current = QString::fromStdWString(currentLocation.toString());
    form->curLocationEdit->setText(current);
    form->newLocationEdit->setText(current);
    // The fields are widened before the dialog fits itself to the size they then ask for.
    fitFieldsToPath(current);
    // Grows to fit the widened fields before placement, so the dialog is centred at its final
    // size.
    resize(size().expandedTo(minimumSizeHint()));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Comes after the resize, since placeOverParent centres the size the dialog has now.
    placeOverParent(*this, parent);
    // Set last, once the field's palette from setupUi is in place.
    greyCurrentLocation();
    connect(form->okButton, &QPushButton::clicked, this, &MoveRepositoryDialog::accept);
    connect(form->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(form->browseButton, &QPushButton::clicked, this, &MoveRepositoryDialog::showBrowseDialog);
}

MoveRepositoryDialog::~MoveRepositoryDialog() = default;

// Both fields show the whole path, up to two thirds of the screen's width.
void MoveRepositoryDialog::fitFieldsToPath(const QString& path)
{
    const QScreen* shownOn = screen();
    // Without a screen, 800 pixels serves as the limit.
    const int widest = shownOn ? shownOn->availableGeometry().width() * 2 / 3 : 800;
    for (QLineEdit* field : {form->curLocationEdit, form->newLocationEdit}) {
        // Two extra "M" widths keep the last characters clear of the frame.
        const int textWidth = field->fontMetrics().horizontalAdvance(path + QStringLiteral("MM"));
        // Clamped between the field's own minimum and the limit: on a 1920-pixel screen the limit
        // is 1280, so a 300-pixel path gives 300 and a 2000-pixel one gives 1280.
        field->setMinimumWidth(std::min(std::max(textWidth, field->minimumSizeHint().width()), widest));
        // Shows the path's start when it is wider than the field.
        field->setCursorPosition(0);
    }
}

void MoveRepositoryDialog::greyCurrentLocation()
{
    QLineEdit* field = form->curLocationEdit;
    // The field paints its background, so the Base brush set below is used.
    field->setAutoFillBackground(true);
    QPalette palette = field->palette();
    // Every group takes the disabled base colour, so the field looks greyed whether or not the
    // window is active.
    const QBrush disabledBase(palette.color(QPalette::Disabled, QPalette::Base), Qt::SolidPattern);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, disabledBase);
    field->setPalette(palette);
}

FileLocation MoveRepositoryDialog::getNewLocation() const
{
    return typedFolder(form->newLocationEdit->text());
}

void MoveRepositoryDialog::accept()
{
    // The same conversion getNewLocation gives the caller, so what is checked is what is moved to.
    const QString refusal = repositoryMoveRefusal(currentLocation, getNewLocation());
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Chronodex"), refusal);
        // The dialog stays open with the field focused, so the user can correct the folder.
        form->newLocationEdit->setFocus();
        return;
    }
    QDialog::accept();
}

QFileDialog* MoveRepositoryDialog::getBrowseDialog()
{
    // Made once and parented to this dialog, which deletes it.
    if (!browseDialog)
        browseDialog = new QFileDialog(this, tr("Choose new repository folder"), QStringLiteral("/"), QString());
    browseDialog->setFileMode(QFileDialog::Directory);
    browseDialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The chooser opens at the parent of the folder typed so far, not of the absolute path
    // getNewLocation would give.
    const FileLocation entered(form->newLocationEdit->text().toStdWString());
    browseDialog->setDirectory(QString::fromStdWString(entered.getParent().toString()));
    return browseDialog;
}

void MoveRepositoryDialog::showBrowseDialog()
{
    QFileDialog* chooser = getBrowseDialog();
    if (chooser->exec() != QDialog::Accepted)
        return;
    const QStringList selected = chooser->selectedFiles();
    // Only a single chosen folder replaces the text; anything else leaves it as it was.
    if (selected.size() == 1)
        form->newLocationEdit->setText(selected.first());
}
