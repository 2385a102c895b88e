#pragma once

#include <QString>

namespace signalbox {

// One row of a notice or a question: the small image at `iconPath` and the text beside it.
// The text is a file name, never markup: it is escaped, so that "<", "&" or an element in a
// name shows as written and cannot load anything.
QString buildInfoRow(const QString& iconPath, const QString& text);

} // namespace signalbox
