#pragma once

#include "zbcommon/FileLocation.h"
#include "zbcommon/RevisionInfo.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TagDialogWidgetClass;
}

// Attaches a text tag to the current version of a tracked file or folder. The tracked object
// and its newest revision are asked for at construction; without both the dialog never shows
// and exec answers rejected.
class TagDialogWidget : public QDialog {
    Q_OBJECT
public:
    TagDialogWidget(const FileLocation& path, QWidget* parent = nullptr);
    ~TagDialogWidget() override;

    // Whether the core server knows the object and a version of it to tag.
    bool canTag() const { return trackedObject.isValid(); }

public slots:
    int exec() override;
    void ok();
    void cancel();

private:
    void readTrackedObject(const FileLocation& path);
    void fillLabels();

    std::unique_ptr<Ui::TagDialogWidgetClass> form;
    TrackedObjectRecord trackedObject;
    RevisionInfo currentRevision;
};
