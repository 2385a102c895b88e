#pragma once

class QDialog;
class QWidget;

// Makes a dialog 20 pixels larger than built and centres it over its parent's window, as the
// window's message boxes are, within the screen; a parent window not shown yet (a tag dialog
// asked for alone) centres it on the screen. Without a parent the window system places it.
void placeOverParent(QDialog& dialog, QWidget* parent);

// Gives a shown dialog a new height about its own middle, within the screen, so that a dialog
// that fits its content after it opened stays where it was placed.
void resizeHeightAboutMiddle(QDialog& dialog, int height);
