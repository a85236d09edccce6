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

// The standard error report: where an error that a handler does not catch ends up. The
// application installs a reporter that shows the message in a message box; tests install
// one that records it. Without a reporter the message goes to the debug log.
#include <functional>
#include <type_traits>
#include <utility>

using ErrorReporter = std::function<void(const QString& message)>;
void setErrorReporter(ErrorReporter reporter);
void reportError(const QString& message);

// Runs f; an exception that leaves it goes to the standard error report instead of up
// through Qt (an exception leaving a slot is undefined behaviour there).
template <typename F>
void runGuarded(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const GlimmerlyError& e) {
        reportError(e.message());
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
}

// Wraps a callable for use as a slot: every call runs under runGuarded. The signal's
// arguments are passed on when the callable takes them, and dropped when it takes none.
template <typename F>
auto guarded(F f)
{
    return [f = std::move(f)](auto&&... args) {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}
