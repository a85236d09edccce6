#pragma once
// Memo: an editable multi-line text with every line centred and a scale factor on each
// axis applied to the drawn text (1.0 draws it at its normal size). A click (press and
// release inside) emits clicked().
#include <QTextEdit>

class Memo : public QTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    QStringList lines() const;

    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    void setScaleX(float s);
    void setScaleY(float s);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyScale();
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    qreal m_basePointSize;
    bool m_pressed = false;
};
