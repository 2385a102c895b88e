/*
 * Builds a one-row HTML table: the image in one cell, then the escaped text after a non-breaking
 * space.
 */
#include "signalbox/InfoRow.h"

namespace signalbox {

QString buildInfoRow(const QString& iconPath, const QString& text)
{
    return QStringLiteral("<table><tr><td><img src=\"") + iconPath.toHtmlEscaped()
        + QStringLiteral("\"></td><td>&nbsp;") + text.toHtmlEscaped()
        + QStringLiteral("</td></tr></table>");
}

} // namespace signalbox
