#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace chxtest {

// Saves widgets as PNG files for review, one line each on what was written.
class WidgetShooter {
public:
    explicit WidgetShooter(QDir folder) : folder_(std::move(folder)) {}

    bool shoot(QWidget& widget, const QString& name)
    {
        widget.show();
        QApplication::processEvents();
        const QString path = folder_.filePath(name + QStringLiteral(".png"));
        const bool saved = widget.grab().save(path);
        std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        widget.hide();
        ok_ = ok_ && saved;
        return saved;
    }

    bool ok() const { return ok_; }

private:
    QDir folder_;
    bool ok_ = true;
};

// The whole of a screenshot program: the application, the folder named by its one argument
// (created when missing) and `shootAll`; the exit status says whether every file was written.
inline int runScreenshotProgram(int argc, char* argv[], const std::function<void(WidgetShooter&)>& shootAll)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNG files>\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    WidgetShooter shooter(folder);
    shootAll(shooter);
    return shooter.ok() ? 0 : 1;
}

} // namespace chxtest
