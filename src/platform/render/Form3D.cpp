#include "platform/render/Form3D.h"
#include "platform/Error.h"

#include <QKeyEvent>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QVBoxLayout>

namespace {
// The 3D view; for now it clears to the form's colour.
class View : public QOpenGLWidget {
public:
    explicit View(TForm3D* form) : QOpenGLWidget(form), m_form(form) {}

protected:
    void paintGL() override
    {
        const QColor c = QColor::fromRgba(m_form->color());
        auto* f = context()->functions();
        f->glClearColor(c.redF(), c.greenF(), c.blueF(), 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

private:
    TForm3D* m_form;
};
}

TForm3D::TForm3D(QWidget* parent) : TForm(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new View(this);
    m_view->setFocusPolicy(Qt::NoFocus); // keys go to the form
    layout->addWidget(m_view);
    setFocusPolicy(Qt::StrongFocus);
}

QWidget* TForm3D::viewport() const
{
    return m_view;
}

void TForm3D::setColor(quint32 argb)
{
    m_color = argb;
    m_view->update();
}

void TForm3D::keyPressEvent(QKeyEvent* e)
{
    int key = e->key() == Qt::Key_Escape ? 27 : e->key();
    QChar ch = e->text().isEmpty() ? QChar() : e->text().at(0);
    runGuarded([&] { formKeyDown(key, ch, e->modifiers()); });
}
