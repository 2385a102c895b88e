#include "lookglass/widgets/DeferredExportMimeData.h"

QVariant DeferredExportMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!requested) {
        requested = true;
        // Qt asks through a const function; the announcement changes nothing of the data.
        emit const_cast<DeferredExportMimeData*>(this)->dataRequested();
    }
    return QMimeData::retrieveData(mimeType, type);
}
