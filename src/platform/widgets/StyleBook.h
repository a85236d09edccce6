#pragma once
// StyleBook: the looks the windows apply. Each platform has its own resource; the window
// applies the one of the platform it runs on. A resource is a Qt style sheet, and the
// looked-up style names are dynamic properties ("styleLookup") the sheet selects on.
#include <QHash>
#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

// A push button with rounded corners, as the style book draws them, at its designed place.
// It never acts as a window's default button.
QPushButton* cornerButton(QWidget* parent, const QString& name, const QString& text, const QString& hint,
                          QRect geometry);

class StyleBook {
public:
    StyleBook();
    // The resource for the running platform.
    QString styleSheet() const;
    QString resource(const QString& platform) const { return m_resources.value(platform); }

private:
    QHash<QString, QString> m_resources;
};
