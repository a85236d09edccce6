#pragma once
// TForm3D: a top-level window whose whole client area is one 3D view. It has the life
// cycle of TForm (show/close-query/resize handlers; closing only hides) plus a key-down
// handler and a background colour.
#include "platform/widgets/Form.h"

class QOpenGLWidget;

class TForm3D : public TForm {
    Q_OBJECT
public:
    explicit TForm3D(QWidget* parent = nullptr);

    quint32 color() const { return m_color; } // ARGB
    void setColor(quint32 argb);

    QWidget* viewport() const;

protected:
    // Key is the key code (Escape is 27), KeyChar the typed character.
    virtual void formKeyDown(int& key, QChar& keyChar, Qt::KeyboardModifiers shift)
    {
        Q_UNUSED(key); Q_UNUSED(keyChar); Q_UNUSED(shift);
    }
    void keyPressEvent(QKeyEvent* e) override;

private:
    quint32 m_color = 0xFFFFFFFF;
    QOpenGLWidget* m_view = nullptr;
};
