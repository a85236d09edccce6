#pragma once
// The tethering components as the viewer switches them: an identity text and an enabled
// state. Discovery, pairing and transfer come with network sharing.
#include <QObject>
#include <QString>

class TetheringManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString text;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

private:
    bool m_enabled = false;
};

class TetheringProfile : public QObject {
    Q_OBJECT
public:
    explicit TetheringProfile(QObject* parent = nullptr) : QObject(parent) {}
    QString text;
    TetheringManager* manager = nullptr;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

private:
    bool m_enabled = false;
};
