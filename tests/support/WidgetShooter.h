#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>
#include <optional>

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

// The folder named by the one argument, created when missing; empty after a usage message.
inline std::optional<QDir> screenshotFolder(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the PNG files>\n", argv[0]);
        return std::nullopt;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return std::nullopt;
    }
    return folder;
}

} // namespace chxtest
