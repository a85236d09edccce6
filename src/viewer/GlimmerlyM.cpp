#include "viewer/GlimmerlyM.h"
#include "app/Windows.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "tools/Control.h"

TGlimmerly1::TGlimmerly1()
{
    setObjectName(QStringLiteral("Glimmerly1"));
    setCaption(QStringLiteral("Glimmerly 4"));
    setDesignedGeometry(0, 0, 945, 663);

    // Both timers tick from creation on, shown or hidden.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(Timer1); }));
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(3000);
    connect(Timer2, &QTimer::timeout, this, guarded([this] { Timer2Timer(Timer2); }));
    Timer2->start();
}

void TGlimmerly1::Form3DCreate(QObject*)
{
    SKIP_FLG = false;
    CURPATH_CTN = 0;
    HLDDEPTH = 10.0f;
    HLDHEIGHT = 10.0f;
    HLDWIDTH = 10.0f;
    MUSIC_CTN = 0;
    MPLAY_CTN = 0;
    PICTURE_CTN = 0;
    WKFILTER2 = QString::fromLatin1(FileFilters::Audio);
    WKFILTER = QString::fromLatin1(FileFilters::Pictures);
    Control1->ColorBox1->setColor(0xFFFFFFFF);
    setColor(Control1->ColorBox1->color());
    HLDFILT_INDEX = 3;
    CANCEL_FLG = false;
}

void TGlimmerly1::Form3DShow(QObject*) {}

void TGlimmerly1::Form3DCloseQuery(QObject*, bool&) {}

void TGlimmerly1::Form3DKeyDown(QObject*, int& Key, QChar&, Qt::KeyboardModifiers)
{
    if (Key == 27) // Escape
        close();
}

void TGlimmerly1::Form3DResize(QObject*) {}

// Filled in by the slide show and the playlist.
void TGlimmerly1::Timer1Timer(QObject*) {}
void TGlimmerly1::Timer2Timer(QObject*) {}

int TGlimmerly1::InStrRev(const QString& WrkString, QChar WrkChar) const
{
    for (qsizetype i = WrkString.size(); i >= 1; --i)
        if (WrkString.at(i - 1) == WrkChar)
            return int(i);
    return -1;
}
