/*
 * Builds the tools window by hand. Small factories create each kind of control with its name,
 * style property, geometry and 0.8 opacity. The constructor places the turn and move pads, colour
 * chain, lists, sliders and buttons at designed coordinates, sets tab order and anchors, and
 * connects each signal to its handler through guarded. FormCreate records the working directory
 * and separators. FormShow applies the platform sheet and shows the viewer window. FormResize
 * widens the wide controls, and HelpBtnClick opens the help window and the help pages.
 */
#include "tools/Control.h"
#include "app/Windows.h"
#include "help/HelpWin.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/dialogs/Shell.h"
#include "viewer/GlimmerlyM.h"

#include <QDir>
#include <QGraphicsOpacityEffect>

namespace {
void setOpacity(QWidget* w, double opacity)
{
    // The effect is parented to the widget, so it lives as long as the widget. An opacity of 0.8
    // leaves the control slightly see-through.
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(opacity);
    w->setGraphicsEffect(effect);
}

QPushButton* cornerButton(QWidget* parent, const QString& name, const QString& text, const QString& hint,
                          QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // The StyleBook sheet's rounded-button rules select on this property.
    b->setProperty("cornerButton", true);
    b->setToolTip(hint);
    b->setGeometry(geometry);
    return b;
}

PadButton* padButton(PadLayout* layout, const QString& name, int x, int y)
{
    auto* b = new PadButton(layout);
    b->setObjectName(name);
    b->setProperty("styleLookup", QStringLiteral("transparentcirclebuttonstyle"));
    // The button is 32x33 at designed coordinates. placeChild adds kMargin, so an offset of -5
    // becomes 7.
    layout->placeChild(b, x, y, 32, 33);
    return b;
}

Chevron* chevron(PadButton* button, const QString& name, Chevron::Direction d)
{
    auto* p = new Chevron(d, button);
    p->setObjectName(name);
    const bool vertical = d == Chevron::Direction::Up || d == Chevron::Direction::Down;
    // Left and right figures swap their axes, so their box swaps too.
    const QSize size = vertical ? QSize(24, 20) : QSize(20, 24);
    // The button must already be placed for this centring. A 24x20 box in a 32x33 button sits at
    // (4, 6), with integer halving.
    p->setGeometry((button->width() - size.width()) / 2, (button->height() - size.height()) / 2,
                   size.width(), size.height());
    return p;
}

QListWidget* listBox(QWidget* parent, const QString& name, const QStringList& items, int selected, QRect geometry)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setProperty("styleLookup", QStringLiteral("listboxstyle"));
    l->setGeometry(geometry);
    l->setFocusPolicy(Qt::StrongFocus);
    l->setAttribute(Qt::WA_MacShowFocusRect, false); // no focus effect
    l->setToolTip(QStringLiteral("Select Object Movement"));
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, l);
        // The row with that exact text is 29 high and the others are 19. A width of 0 lets the
        // list lay out the width.
        item->setSizeHint(QSize(0, text == QLatin1String("RotationAngle.Z") ? 29 : 19));
    }
    // This is a row index. For ListBox1, row 5 is "RotationAngle.Y".
    l->setCurrentRow(selected);
    setOpacity(l, 0.8);
    return l;
}

FloatSlider* trackBar(QWidget* parent, const QString& name, int y)
{
    auto* t = new FloatSlider(parent);
    t->setObjectName(name);
    // Every slider starts at x 8 and width 185. FormResize later sets the width from the window.
    t->setGeometry(8, y, 185, 24);
    // The value runs from 0.01 to 25 and starts at 1.0.
    t->setRange(0.01f, 25.0f);
    t->setValue(1.0f);
    setOpacity(t, 0.8);
    return t;
}

QSpinBox* spinBox(QWidget* parent, const QString& name, int max, const QString& hint, QRect geometry)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The minimum is 1 and the start is 5, so both callers' maxima (60, 360) cover the start
    // value.
    s->setRange(1, max);
    s->setValue(5);
    s->setToolTip(hint);
    s->setGeometry(geometry);
    setOpacity(s, 0.8);
    return s;
}
}

TControl1::TControl1()
{
    setObjectName(QStringLiteral("Control1"));
    setCaption(QStringLiteral("Tools"));

    // The turn pad.
    Layout1 = new PadLayout(this);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    // The widget itself becomes (112, -4, 100, 105), so the buttons at offset -5 stay inside it.
    Layout1->setDesignedGeometry(124, 8, 76, 81);
    ROTATEUP = padButton(Layout1, QStringLiteral("ROTATEUP"), 20, -5);
    Path1 = chevron(ROTATEUP, QStringLiteral("Path1"), Chevron::Direction::Up);
    ROTATEDOWN = padButton(Layout1, QStringLiteral("ROTATEDOWN"), 22, 54);
    Path2 = chevron(ROTATEDOWN, QStringLiteral("Path2"), Chevron::Direction::Down);
    ROTATELEFT = padButton(Layout1, QStringLiteral("ROTATELEFT"), -5, 24);
    Path3 = chevron(ROTATELEFT, QStringLiteral("Path3"), Chevron::Direction::Left);
    ROTATERIGHT = padButton(Layout1, QStringLiteral("ROTATERIGHT"), 49, 24);
    Path4 = chevron(ROTATERIGHT, QStringLiteral("Path4"), Chevron::Direction::Right);

    HelpBtn = cornerButton(this, QStringLiteral("HelpBtn"), QStringLiteral("Help"), QStringLiteral("Help with Glimmerly"),
                           QRect(118, 640, 80, 24));
    setOpacity(HelpBtn, 0.8);
    SpinBox2 = spinBox(this, QStringLiteral("SpinBox2"), 360, QStringLiteral("Select Photo Display Duration Time"),
                       QRect(120, 576, 80, 22));
    // The sliders are made bottom to top, and the tab order below follows their rows instead of
    // this order.
    TrackBar3 = trackBar(this, QStringLiteral("TrackBar3"), 548);
    TrackBar2 = trackBar(this, QStringLiteral("TrackBar2"), 520);
    TrackBar1 = trackBar(this, QStringLiteral("TrackBar1"), 493);

    GRPCOLOR = new QGroupBox(QStringLiteral(" Set Color"), this);
    GRPCOLOR->setObjectName(QStringLiteral("GRPCOLOR"));
    GRPCOLOR->setGeometry(8, 428, 193, 62);
    GRPCOLOR->setFont(QFont(QStringLiteral("Arial")));
    GRPCOLOR->setToolTip(QStringLiteral("Apply Color to Background or Object"));
    RDBACK = new QRadioButton(QStringLiteral("Background"), GRPCOLOR);
    RDBACK->setObjectName(QStringLiteral("RDBACK"));
    RDBACK->setGeometry(10, 12, 143, 22);
    RDBACK->setFont(QFont(QStringLiteral("Arial")));
    // Background is the starting colour target. Both radios share GRPCOLOR, so checking one
    // unchecks the other.
    RDBACK->setChecked(true);
    RDLIGHT = new QRadioButton(QStringLiteral("Lights"), GRPCOLOR);
    RDLIGHT->setObjectName(QStringLiteral("RDLIGHT"));
    RDLIGHT->setGeometry(10, 35, 119, 22);
    RDLIGHT->setFont(QFont(QStringLiteral("Arial")));

    // The colour chain: picker -> quad -> box.
    ColorBox1 = new ColorSwatch(this);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    ColorBox1->setGeometry(10, 400, 87, 23);
    ColorQuad1 = new ColorSquare(this);
    ColorQuad1->setObjectName(QStringLiteral("ColorQuad1"));
    ColorQuad1->setGeometry(104, 329, 97, 96);
    // The swatch value starts opaque at luminance 0.9.
    ColorQuad1->setAlpha(1.0);
    ColorQuad1->setLum(0.9);
    ColorQuad1->setColorBox(ColorBox1); // the box shows FFE5E5E5 as designed
    ColorPicker1 = new HueStrip(this);
    ColorPicker1->setObjectName(QStringLiteral("ColorPicker1"));
    ColorPicker1->setGeometry(10, 329, 85, 62);
    // The quad already has its box, so the whole chain is linked once the picker gets the quad.
    ColorPicker1->setColorQuad(ColorQuad1);

    SpinBox1 = spinBox(this, QStringLiteral("SpinBox1"), 60, QStringLiteral("Select Animation Duration"),
                       QRect(4, 577, 93, 22));
    QStringList easingNames;
    // Row i of the easing list is EasingListOrder[i], so the click handler can map a row back to
    // its curve.
    for (EasingCurve curve : EasingListOrder)
        easingNames << interpolationName(curve);
    ListBox2 = listBox(this, QStringLiteral("ListBox2"), easingNames, 0, QRect(10, 218, 191, 103));
    ListBox1 = listBox(this, QStringLiteral("ListBox1"),
                       {"Height", "Position.X", "Position.Y", "Position.Z", "RotationAngle.X", "RotationAngle.Y",
                        "RotationAngle.Z", "Scale.X", "Scale.Y", "Scale.Z", "Width"},
                       5, QRect(10, 101, 191, 113));

    // The move pad.
    LayoutNavigator = new PadLayout(this);
    LayoutNavigator->setObjectName(QStringLiteral("LayoutNavigator"));
    LayoutNavigator->setDesignedGeometry(7, 8, 76, 81);
    SBUp = padButton(LayoutNavigator, QStringLiteral("SBUp"), 22, -5);
    ArrowUp = chevron(SBUp, QStringLiteral("ArrowUp"), Chevron::Direction::Up);
    SBDown = padButton(LayoutNavigator, QStringLiteral("SBDown"), 22, 54);
    ArrowDown = chevron(SBDown, QStringLiteral("ArrowDown"), Chevron::Direction::Down);
    SBLeft = padButton(LayoutNavigator, QStringLiteral("SBLeft"), -5, 24);
    ArrowLeft = chevron(SBLeft, QStringLiteral("ArrowLeft"), Chevron::Direction::Left);
    SBRight = padButton(LayoutNavigator, QStringLiteral("SBRight"), 49, 24);
    ArrowRight = chevron(SBRight, QStringLiteral("ArrowRight"), Chevron::Direction::Right);

    SendBtn = cornerButton(this, QStringLiteral("SendBtn"), QStringLiteral("Send"),
                           QStringLiteral("Send Photo to another Device or Desktop on the LAN or WiFi running Glimmerly"),
                           QRect(5, 640, 80, 24));
    InternetBtn = cornerButton(this, QStringLiteral("InternetBtn"), QStringLiteral("Internet"),
                               QStringLiteral("Select Photos on the Internet"), QRect(118, 608, 80, 24));
    OpenBtn = cornerButton(this, QStringLiteral("OpenBtn"), QStringLiteral("Open"),
                           QStringLiteral("Select Multiple Photos or mp3 Files to Play"), QRect(6, 608, 80, 24));

    OpenDialog1.Owner = this; // the open dialog is modal over the tools window

    // The list order is the order HelpBtnClick opens the pages.
    HELP_PAGES = {QString::fromLatin1(HelpPages::Android), QString::fromLatin1(HelpPages::IOS),
                  QString::fromLatin1(HelpPages::Product)};

    // Tab order, by the designed tab indices.
    QWidget* tabs[] = {SendBtn, InternetBtn, ListBox1, SpinBox1, ListBox2, HelpBtn, RDBACK, RDLIGHT,
                       TrackBar1, TrackBar2, TrackBar3, SpinBox2, OpenBtn};
    // Starting at 1 links each neighbouring pair, giving 12 links for 13 widgets. The pad buttons
    // take no focus and stay out.
    for (size_t i = 1; i < std::size(tabs); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    // Anchors other than top-left.
    setDesignedGeometry(1200, 200, 207, 678);
    setAnchors(Layout1, AnchorTop | AnchorRight);
    setAnchors(ColorQuad1, AnchorTop | AnchorRight);
    setAnchors(ColorBox1, AnchorLeft | AnchorRight);
    setAnchors(SpinBox2, AnchorTop | AnchorRight);
    setAnchors(InternetBtn, AnchorTop | AnchorRight);
    setAnchors(HelpBtn, AnchorTop | AnchorRight);

    // Handler wiring; every handler runs under the standard error report.
    auto wire = [this](auto* sender, auto signal, void (TControl1::*handler)(QObject*)) {
        // sender is captured per connection, and the signal's own arguments are dropped, so
        // handlers read the control itself.
        connect(sender, signal, this, guarded([this, sender, handler] { (this->*handler)(sender); }));
    };
    wire(HelpBtn, &QPushButton::clicked, &TControl1::HelpBtnClick);
    wire(SendBtn, &QPushButton::clicked, &TControl1::SendBtnClick);
    wire(InternetBtn, &QPushButton::clicked, &TControl1::InternetBtnClick);
    wire(OpenBtn, &QPushButton::clicked, &TControl1::OpenBtnClick);
    wire(ListBox1, &QListWidget::itemDoubleClicked, &TControl1::ListBox1DblClick);
    // Both lists route item clicks to ListBox2ItemClick, with the clicked list passed as the
    // sender.
    for (QListWidget* list : {ListBox1, ListBox2})
        connect(list, &QListWidget::itemClicked, this,
                guarded([this, list](QListWidgetItem* item) { ListBox2ItemClick(list, item); }));
    wire(SpinBox1, &QSpinBox::valueChanged, &TControl1::SpinBox1Change);
    wire(SpinBox2, &QSpinBox::valueChanged, &TControl1::SpinBox2Change);
    for (FloatSlider* t : {TrackBar1, TrackBar2, TrackBar3})
        wire(t, &FloatSlider::changed, &TControl1::TrackBar1Change);
    wire(SBUp, &PadButton::clicked, &TControl1::SBUpClick);
    wire(SBDown, &PadButton::clicked, &TControl1::SBDownClick);
    wire(SBLeft, &PadButton::clicked, &TControl1::SBLeftClick);
    wire(SBRight, &PadButton::clicked, &TControl1::SBRightClick);
    wire(ROTATEUP, &PadButton::clicked, &TControl1::ROTATEUPClick);
    wire(ROTATEDOWN, &PadButton::clicked, &TControl1::ROTATEDOWNClick);
    wire(ROTATELEFT, &PadButton::clicked, &TControl1::ROTATELEFTClick);
    wire(ROTATERIGHT, &PadButton::clicked, &TControl1::ROTATERIGHTClick);
    wire(ColorPicker1, &HueStrip::clicked, &TControl1::ColorPicker1Click);
    wire(ColorQuad1, &ColorSquare::clicked, &TControl1::ColorQuad1Click);
}

void TControl1::FormCreate(QObject*)
{
    MAC_FLG = false;
    // This is the working directory at creation time, in native separators.
    ROOTPATH = QDir::toNativeSeparators(QDir::currentPath());
    FILE_DELIM = QString(QDir::separator());
    // QDir::separator() is '\' on Windows and '/' elsewhere. It is kept both as a string and as a
    // character.
    FILE_DELIM2 = QDir::separator();
    qCDebug(lcTools) << "ROOTPATH" << ROOTPATH;
}

void TControl1::FormShow(QObject*)
{
    // The sheet is applied at show time and cascades to every child, so property-selected rules
    // reach the lists and corner buttons.
    setStyleSheet(StyleBook1.styleSheet());
    Glimmerly1->show();
}

void TControl1::FormResize(QObject*)
{
    // Only the width changes and each control keeps its height. An outer width of 242 makes them
    // 207 wide.
    const int w = outerWidth() - 35;
    for (QWidget* c : std::initializer_list<QWidget*>{ListBox1, ListBox2, GRPCOLOR, TrackBar1, TrackBar2, TrackBar3})
        c->resize(w, c->height());
}

void TControl1::HelpBtnClick(QObject*)
{
    // The help window is shown first, so it appears even if every page fails to open.
    HelpWin1->show();
    for (const QString& page : HELP_PAGES) {
        try {
            // Each page is tried on its own, so a failure on one does not stop the ones after it.
            shellOpen(page);
        } catch (...) {
            // A page that cannot be opened is skipped without a message.
        }
    }
}

// The motion and colour handlers are in ControlMotion.cpp, Open and the display interval in
// ControlOpen.cpp. The internet and network windows' buttons:
void TControl1::SendBtnClick(QObject*) {}
void TControl1::InternetBtnClick(QObject*) {}
