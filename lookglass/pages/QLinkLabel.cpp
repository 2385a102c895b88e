/*
 * Styles a label as an underlined plain-text link and turns a press followed by a release into
 * linkClicked; each release clears the pressed flag.
 */
#include "lookglass/pages/QLinkLabel.h"

QLinkLabel::QLinkLabel(QWidget* parent) : QLabel(parent)
{
    QFont linkFont = font();
    linkFont.setPointSize(8);
    linkFont.setBold(false);
    linkFont.setItalic(false);
    linkFont.setUnderline(true);
    linkFont.setStrikeOut(false);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
    setForegroundRole(QPalette::Link);
    // Link texts are fixed texts, never markup.
    setTextFormat(Qt::PlainText);
}

void QLinkLabel::mousePressEvent(QMouseEvent*) { pressed = true; }

void QLinkLabel::mouseReleaseEvent(QMouseEvent*)
{
    if (pressed)
        emit linkClicked();
    pressed = false;
}
