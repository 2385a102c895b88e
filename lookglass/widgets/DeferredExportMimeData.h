#pragma once

#include <QMimeData>

// Mime data of files that are written only when a drop target first asks for the data: the
// request is announced with dataRequested, before any data is handed out, so that the files
// the data names exist when the target reads them.
class DeferredExportMimeData : public QMimeData {
    Q_OBJECT
public:
    DeferredExportMimeData() = default;

    bool wasRequested() const { return requested; }

signals:
    void dataRequested();

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    mutable bool requested = false;
};
