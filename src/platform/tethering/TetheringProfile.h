#pragma once
// The app profile: connects to profiles of paired managers, sends them streams and receives
// theirs. It works through its manager, which must be set before it is enabled.
#include "platform/tethering/TetheringTypes.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QIODevice;
class TetheringManager;

class TetheringProfile : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString group MEMBER group)
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(int connectTimeout READ connectTimeout WRITE setConnectTimeout)
    Q_PROPERTY(int transferTimeout READ transferTimeout WRITE setTransferTimeout)

public:
    static constexpr int DefaultConnectTimeout = 10000;  // ms connectToProfile waits for an answer
    static constexpr int DefaultTransferTimeout = 10000; // ms a transfer may go without progress
    static constexpr int MaxIncomingConnections = 32;    // per profile; the oldest goes first

    explicit TetheringProfile(QObject* parent = nullptr);
    ~TetheringProfile() override;

    // What remote profiles see as this profile's text and group; read when announced.
    QString text;
    QString group;
    // The manager this profile works through.
    QPointer<TetheringManager> manager;

    QString identifier() const;

    // true: the manager announces this profile to paired managers, and it can connect, send
    // and receive. false: every connection, outgoing and incoming, is closed.
    bool enabled() const;
    void setEnabled(bool on);

    int connectTimeout() const;
    void setConnectTimeout(int ms);
    int transferTimeout() const;
    void setTransferTimeout(int ms);

    // Opens a connection to a remote profile, closing the one already open to it. Returns
    // true once the remote profile has accepted, false when it refused, could not be
    // reached or gave no answer within connectTimeout. Waits in a local event loop that
    // leaves user input waiting (timers and repaints go on); a call made while another
    // blocking call of the tethering layer waits returns false at once.
    bool connectToProfile(const tethering::ProfileInfo& remoteProfile);

    // Sends a stream to a connected remote profile: all of `stream` from its first byte,
    // with `description` arriving as the resource's hint. Returns true once the receiver has
    // the whole stream, false when the connection broke during the transfer or the stream
    // or description is over the limit (64 MiB; 8192 characters). Raises "Can't find
    // profile %s" for a profile that is not among the manager's remote profiles, and
    // "Profile %s is not connected" when no connection is open to it, or when the transfer
    // made no progress for transferTimeout (the connection is then closed). Waits like
    // connectToProfile.
    bool sendStream(const tethering::ProfileInfo& remoteProfile, const QString& description,
                    QIODevice& stream);
    bool sendStream(const tethering::ProfileInfo& remoteProfile, const QString& description,
                    const QByteArray& bytes);

signals:
    // A remote profile sent a stream to this one.
    void resourceReceived(const tethering::RemoteResource& resource);

private:
    friend class TetheringManager;
    struct Private;
    std::unique_ptr<Private> d;
};
