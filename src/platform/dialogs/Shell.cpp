/*
 * Opens an address through the desktop, raising an error when it is malformed or refused.
 */
#include "platform/dialogs/Shell.h"
#include "platform/Error.h"

#include <QDesktopServices>
#include <QUrl>

void shellOpen(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        throw GlimmerlyError(QStringLiteral("Cannot open \"%1\"").arg(address));
}
