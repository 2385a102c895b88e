// A small program that takes files dropped on its window, as a file manager would: it reads
// every dropped file and writes "name<TAB>content" lines to the report file, then ends.
//     chx_drop_target <report file> <x> <y>
// It writes "ready" to <report file>.ready once its window is on the screen.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    QFile::remove(path);
    if (!QFile::rename(path + QStringLiteral(".part"), path))
        qFatal("cannot rename to %s", qPrintable(path));
}

class DropTarget : public QWidget {
public:
    explicit DropTarget(QString report_) : report(std::move(report_)) { setAcceptDrops(true); }

protected:
    void showEvent(QShowEvent*) override
    {
        QTimer::singleShot(200, this, [this] { writeFile(report + QStringLiteral(".ready"), "ready\n"); });
    }
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        QByteArray lines;
        for (const QUrl& url : event->mimeData()->urls()) {
            QFile file(url.toLocalFile());
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
            lines += url.fileName().toUtf8() + '\t' + content;
        }
        event->acceptProposedAction();
        writeFile(report, lines);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QString report;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 4)
        return 2;
    DropTarget target(QString::fromLocal8Bit(argv[1]));
    target.setWindowTitle(QStringLiteral("Drop target"));
    target.setGeometry(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt(), 300, 200);
    target.show();
    return application.exec();
}
