#include "platform/Log.h"

// Only warnings and worse pass by default; debug and info need QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcFrame, "glimmerly.frame", QtWarningMsg)
Q_LOGGING_CATEGORY(lcViewer, "glimmerly.viewer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTools, "glimmerly.tools", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRender, "glimmerly.render", QtWarningMsg)
Q_LOGGING_CATEGORY(lcImaging, "glimmerly.imaging", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMedia, "glimmerly.media", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHttp, "glimmerly.http", QtWarningMsg)
Q_LOGGING_CATEGORY(lcInternet, "glimmerly.internet", QtWarningMsg)
