// A drag source for the drop tests, as a file manager or a browser is one: a small window
// titled "Drag source" that, when a mouse button is pressed on it, starts a drag through the
// window system's own drag and drop (XDND on X11) carrying what its arguments name:
//   dragsource --urls URL...   local files (file:// addresses) or web addresses
//   dragsource --text TEXT     plain text
// It offers copy, move and link, as file managers do. When the drag ends it prints two
// lines: the action the target took ("copy", "move", "link" or "ignore") and the cursor
// shown last before the button was let go ("forbidden" when the target refused the drag).
// It ends three seconds after the drop.
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

const char* actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return "copy";
    case Qt::MoveAction: return "move";
    case Qt::LinkAction: return "link";
    default: return "ignore";
    }
}

const char* cursorName(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::ForbiddenCursor: return "forbidden";
    case Qt::DragCopyCursor:
    case Qt::DragMoveCursor:
    case Qt::DragLinkCursor: return "allowed";
    default: return "other";
    }
}

class Source : public QWidget {
public:
    explicit Source(QMimeData* (*make)()) : m_make(make) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        drag->setMimeData(m_make());
        QPixmap icon(24, 24);
        icon.fill(Qt::darkBlue);
        drag->setPixmap(icon);
        // The cursor the drag shows: Qt sets it from the target's answer.
        Qt::CursorShape last = Qt::ArrowCursor;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (const QCursor* c = QGuiApplication::overrideCursor())
                last = c->shape();
        });
        watch.start(10);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("%s\n%s\n", actionName(action), cursorName(last));
        std::fflush(stdout);
        // The target fetches the data after the drop, from this process (X selections live in
        // their owner): stay a while, as a file manager stays running.
        QTimer::singleShot(3000, qApp, &QCoreApplication::quit);
    }

private:
    QMimeData* (*m_make)();
};

QStringList items;
bool asText = false;

QMimeData* makeData()
{
    auto* data = new QMimeData;
    if (asText) {
        data->setText(items.join(QLatin1Char(' ')));
        return data;
    }
    QList<QUrl> urls;
    for (const QString& item : items)
        urls << QUrl(item);
    data->setUrls(urls); // text/uri-list, and the addresses as text too
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || (args.first() != QLatin1String("--urls") && args.first() != QLatin1String("--text"))) {
        std::fputs("usage: dragsource --urls URL... | --text TEXT\n", stderr);
        return 2;
    }
    asText = args.takeFirst() == QLatin1String("--text");
    items = args;
    Source source(makeData);
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.setGeometry(40, 800, 120, 120);
    source.show();
    return app.exec();
}
