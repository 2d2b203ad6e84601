// Another program that takes drops, for the tests that drag out of Vantrel on a real X display: a window that
// accepts what is dropped on it and reports what it received on standard output, one "key: value" line each,
// then ends. Standard output's first line, "ready <x> <y> <width> <height>", gives the window's place on the
// screen once it is shown. Without a drop within 60 seconds it ends with status 1.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

void report(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DropTarget : public QWidget
{
public:
    DropTarget()
    {
        setAcceptDrops(true);
        setWindowTitle(u"Drop receiver"_s);
    }

protected:
    void showEvent(QShowEvent *) override
    {
        QTimer::singleShot(200, this, [this] {
            const QPoint origin = mapToGlobal(QPoint(0, 0));
            report("ready " + QByteArray::number(origin.x()) + ' ' + QByteArray::number(origin.y()) + ' ' + QByteArray::number(width()) + ' '
                + QByteArray::number(height()));
        });
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // What a file manager looks for before it takes a drop: a file, offered for copying.
        if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent *event) override
    {
        const QMimeData *data = event->mimeData();
        report("formats: " + data->formats().join(u' ').toUtf8());
        for (const QUrl &url : data->urls()) {
            report("url: " + url.toEncoded());
            QFile file(url.toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                report("file-bytes: " + file.readAll().toBase64());
        }
        report("gif-bytes: " + data->data(u"image/gif"_s).toBase64());
        event->setDropAction(Qt::CopyAction);
        event->accept();
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DropTarget target;
    target.setGeometry(500, 100, 300, 300);
    target.show();
    QTimer::singleShot(60000, &app, [] { QApplication::exit(1); });
    return app.exec();
}
