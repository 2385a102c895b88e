#pragma once

class QDialog;
class QPushButton;
class QWidget;

// The frame both options dialogs share around the options editor: grown to fit its form, a
// title bar alone, placed beside the parent, OK accepting and Cancel rejecting.
void frameOptionsDialog(QDialog& dialog, QPushButton& okButton, QPushButton& cancelButton, QWidget* parent);
