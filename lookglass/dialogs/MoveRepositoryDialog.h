#pragma once

#include "zbcommon/FileLocation.h"

#include <QDialog>

#include <memory>

class QFileDialog;

namespace Ui {
class MoveRepositoryDialogClass;
}

// Asks for the new folder of the repository. "Move" is refused with a message while the new
// folder is empty, the current one or inside it, so that no such move reaches the core server.
class MoveRepositoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit MoveRepositoryDialog(const FileLocation& currentLocation, QWidget* parent = nullptr);
    ~MoveRepositoryDialog() override;

    // The typed folder made absolute.
    FileLocation getNewLocation() const;
    QFileDialog* getBrowseDialog();

public slots:
    void accept() override;

private slots:
    void showBrowseDialog();

private:
    void fitFieldsToPath(const QString& path);
    void greyCurrentLocation();

    std::unique_ptr<Ui::MoveRepositoryDialogClass> form;
    FileLocation currentLocation;
    QFileDialog* browseDialog = nullptr; // a child of the dialog, made on first use
};
