#pragma once

#include <QSlider>
#include <QWidget>

class QVersionSlider;

// The middle of the version slider: the ordinary range of versions.
class QRangeVersionSlider : public QSlider {
    Q_OBJECT
public:
    explicit QRangeVersionSlider(QVersionSlider* owner);

    bool isSelected() const { return selected; }
    void setSelected(bool selected_) { selected = selected_; }
    bool isGrabbed() const { return grabbed; }

    // Takes over a drag that began on a lit end piece, at the end of the groove it came from.
    void pressAtEnd();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void releaseGrab();

    bool selected = true;
    bool grabbed = false;
    QVersionSlider* owner;
};

// A narrow end piece that lights up for a selection before the first or after the last version.
class QOutOfRangeSlider : public QSlider {
    Q_OBJECT
public:
    QOutOfRangeSlider(bool lowerEnd, QVersionSlider* owner);

    bool isSelected() const { return selected; }
    void setSelected(bool selected_) { selected = selected_; }
    bool isLowerEnd() const { return lowerEnd; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected = false;
    const bool lowerEnd;
    QVersionSlider* owner;
};

// A horizontal version slider with a lit end piece on either side for a value outside the range.
class QVersionSlider : public QWidget {
    Q_OBJECT
public:
    explicit QVersionSlider(QWidget* parent = nullptr);

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    // The middle's maximum + 1 while the upper end is lit, its minimum - 1 while the lower end is.
    int value() const;
    void setValue(int v);

    void selectLowerEnd();
    void clearEnds();
    // Called by an end piece when a drag leaves it towards the middle.
    void returnFromEnd();

    bool isUpperEndSelected() const { return upperEndSelected; }
    bool isLowerEndSelected() const { return lowerEndSelected; }
    QRangeVersionSlider* middle() const { return middle_; }
    QOutOfRangeSlider* lowerEnd() const { return lowerEnd_; }
    QOutOfRangeSlider* upperEnd() const { return upperEnd_; }

signals:
    void valueChanged(int value);

private slots:
    void processValueChanged(int value);

private:
    void selectUpperEnd();
    void repaintAll();

    bool upperEndSelected = false;
    bool lowerEndSelected = false;
    QOutOfRangeSlider* lowerEnd_;
    QOutOfRangeSlider* upperEnd_;
    QRangeVersionSlider* middle_;
};
