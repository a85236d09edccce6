// The start-up bench's reference: the least a Qt program with the same two kinds of window
// does. One window with a label and one QOpenGLWindow (3.3 core, depth buffer) clearing to
// white. It prints the same marks as the program when started with
// QT_LOGGING_RULES="glimmerly.frame.debug=true": "first paint" when the label window gets
// its first paint event, "first frame" when the GL window's first frame is swapped.
#include <QApplication>
#include <QLabel>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QPaintEvent>
#include <cstdio>

namespace {

void mark(const char* what)
{
    std::fprintf(stderr, "startup_reference: %s\n", what);
    std::fflush(stderr);
}

class WhiteWindow : public QOpenGLWindow {
public:
    WhiteWindow()
    {
        QSurfaceFormat f;
        f.setVersion(3, 3);
        f.setProfile(QSurfaceFormat::CoreProfile);
        f.setDepthBufferSize(24);
        setFormat(f);
        connect(this, &QOpenGLWindow::frameSwapped, this, [this] {
            if (!m_swapped)
                mark("first frame");
            m_swapped = true;
        });
    }

protected:
    void paintGL() override
    {
        QOpenGLFunctions* f = context()->functions();
        f->glClearColor(1, 1, 1, 1);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

private:
    bool m_swapped = false;
};

class MarkedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QLabel::paintEvent(e);
        if (!m_painted)
            mark("first paint");
        m_painted = true;
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MarkedLabel label(QStringLiteral("Hello, world"));
    label.resize(240, 120);
    label.show();
    WhiteWindow view;
    view.resize(945, 663);
    view.show();
    return app.exec();
}
