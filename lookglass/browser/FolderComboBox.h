#pragma once

#include <QComboBox>

// The history browser's folder box: the tracked folders and the folders down to the one shown.
// F5 travels on to the main window, which refreshes the page.
class FolderComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FolderComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
