#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

// A short notice in a translucent rounded box in the middle of its parent, 200 x 80 or as large
// as its whole text needs: held for a while, then faded out in steps of 33 ms over the fade
// duration.
class QInfoFader : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int fadeDuration READ fadeDuration WRITE setFadeDuration)
public:
    static constexpr int defaultFadeDuration = 333;
    // A step takes fadeScale / duration off the alpha, so durations outside 1 .. fadeScale
    // would divide by zero or never end the fade.
    static constexpr int fadeScale = 8415;
    static constexpr int stepMilliseconds = 33;

    explicit QInfoFader(QWidget* parent = nullptr);

    void showMessage(const QString& text, int holdMilliseconds);
    void hideMessage();

    int fadeDuration() const { return fadeDuration_; }
    // Clamped to 1 .. fadeScale.
    void setFadeDuration(int milliseconds);

    int alpha() const { return alpha_; }
    bool isActive() const { return active; }
    QString message() const { return text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stepFade();

    QTimer timer;
    QString text;
    int alpha_ = 0;
    int fadeDuration_ = defaultFadeDuration;
    bool active = false;
};
