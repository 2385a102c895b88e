#pragma once

#include <QLabel>

// A label that looks and acts like a hyperlink: a press on it followed by a release anywhere
// emits linkClicked.
class QLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit QLinkLabel(QWidget* parent = nullptr);

signals:
    void linkClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
};
