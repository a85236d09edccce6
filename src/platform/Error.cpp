/*
 * Keeps one process-wide reporter, created empty on first use; reportError hands each message to
 * it, or logs it under lcFrame when none is set.
 */
#include "platform/Error.h"
#include "platform/Log.h"

namespace {
ErrorReporter& reporter()
{
    static ErrorReporter r;
    return r;
}
}

void setErrorReporter(ErrorReporter r) { reporter() = std::move(r); }

void reportError(const QString& message)
{
    if (reporter())
        reporter()(message);
    else
        qCWarning(lcFrame) << "unreported error:" << message;
}
