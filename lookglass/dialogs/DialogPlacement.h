#pragma once

class QDialog;
class QWidget;

// Puts a dialog 20 pixels right of and below its parent's position, 20 pixels larger than built;
// without a parent the window system places it.
void placeBesideParent(QDialog& dialog, QWidget* parent);
