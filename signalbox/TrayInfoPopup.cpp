/*
 * Holds the notice pop-up's rows. Each append caps the list at MaxRows and redraws all rows into
 * the text view, scrolled to the newest one. Each show places the pop-up again on the primary
 * screen.
 */
#include "signalbox/TrayInfoPopup.h"

#include "signalbox/TrayPopupGeometry.h"
#include "signalbox/TrayPopupWindow.h"

#include <QScrollBar>

using signalbox::TrayPopupGeometry;

TrayInfoPopup::TrayInfoPopup()
{
    ui.setupUi(this);
    signalbox::makeNonActivatingPopup(*this);
    signalbox::makeRowView(*ui.textEdit);
    // Grows the initial size to at least the minimum size hint the layout requests.
    resize(size().expandedTo(minimumSizeHint()));
}

void TrayInfoPopup::clearRows()
{
    rows_.clear();
    ui.textEdit->clear();
}

void TrayInfoPopup::appendRow(const QString& richText)
{
    rows_.append(richText);
    // For example, appending the 21st row drops the oldest one.
    while (rows_.size() > MaxRows)
        rows_.removeFirst();
    renderRows();
}

void TrayInfoPopup::renderRows()
{
    ui.textEdit->clear();
    for (const QString& row : rows_)
        ui.textEdit->append(row);
    ui.textEdit->horizontalScrollBar()->setValue(0);
    ui.textEdit->verticalScrollBar()->setValue(ui.textEdit->verticalScrollBar()->maximum());
}

void TrayInfoPopup::setVisible(bool visible)
{
    if (visible) {
        const QRect available = TrayPopupGeometry::primaryAvailableArea();
        // Without a measurable screen, the previous geometry is kept.
        if (!available.isEmpty())
            setGeometry(TrayPopupGeometry::infoPopup(available));
    }
    QWidget::setVisible(visible);
}
