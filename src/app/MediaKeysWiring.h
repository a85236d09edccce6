#pragma once
// The viewer's music player published for the desktop's media keys and sound menus.
struct WindowSet;
class MediaKeys;
#include <QStringList>

// A published player for the window set's music (the caller owns it; delete it before the
// windows). Without a session bus it is there but publishes nothing.
MediaKeys* publishMediaKeys(const WindowSet& windows);

// The MIME types of the files the program opens: pictures and tracks.
QStringList openedMimeTypes();
