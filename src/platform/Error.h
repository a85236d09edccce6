#pragma once
// The error that program and platform code raise. Its message is shown as it stands by the
// standard error report, so texts such as "Loading bitmap failed." are exact.
#include <QString>
#include <stdexcept>

class GlimmerlyError : public std::runtime_error {
public:
    explicit GlimmerlyError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The fixed texts that the program raises.
namespace ErrorText {
inline const char* const LoadingBitmapFailed = "Loading bitmap failed.";
inline const char* const ArgumentOutOfRange = "Argument out of range";
// "Cannot create file "%1". %2": the path and the system's reason.
inline QString cannotCreateFile(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}
}
