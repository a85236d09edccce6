#pragma once
// The tools window: the control palette of the show and the program's main window.
#include "platform/dialogs/OpenDialog.h"
#include "platform/scene/Easing.h"
#include "platform/widgets/ColorChain.h"
#include "platform/widgets/AppWindow.h"
#include "platform/widgets/PadButton.h"
#include "platform/widgets/StyleBook.h"
#include "platform/widgets/FloatSlider.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <array>

// The easing list of the tools window, top to bottom: its texts are the curves' names, and a
// click on a row sets that row's curve.
inline constexpr std::array<EasingCurve, 11> EasingListOrder{
    EasingCurve::Linear,      EasingCurve::Cubic,     EasingCurve::Back,
    EasingCurve::Bounce,      EasingCurve::Circular,  EasingCurve::Elastic,
    EasingCurve::Exponential, EasingCurve::Quadratic, EasingCurve::Quartic,
    EasingCurve::Quintic,     EasingCurve::Sinusoidal};

class TControl1 : public AppWindow {
    Q_OBJECT
public:
    TControl1();

    // Components, in declaration order.
    PadLayout* Layout1;
    PadButton* ROTATEUP;
    Chevron* Path1;
    PadButton* ROTATEDOWN;
    Chevron* Path2;
    PadButton* ROTATELEFT;
    Chevron* Path3;
    PadButton* ROTATERIGHT;
    Chevron* Path4;
    GlowEffect GlowEffect2;
    QPushButton* HelpBtn;
    QSpinBox* SpinBox2;
    FloatSlider* TrackBar3;
    FloatSlider* TrackBar2;
    FloatSlider* TrackBar1;
    QGroupBox* GRPCOLOR;
    QRadioButton* RDBACK;
    QRadioButton* RDLIGHT;
    ColorSwatch* ColorBox1;
    ColorSquare* ColorQuad1;
    HueStrip* ColorPicker1;
    QSpinBox* SpinBox1;
    QListWidget* ListBox2;
    QListWidget* ListBox1;
    PadLayout* LayoutNavigator;
    PadButton* SBUp;
    Chevron* ArrowUp;
    PadButton* SBDown;
    Chevron* ArrowDown;
    PadButton* SBLeft;
    Chevron* ArrowLeft;
    PadButton* SBRight;
    Chevron* ArrowRight;
    GlowEffect GlowEffect1;
    QPushButton* SendBtn;
    QPushButton* InternetBtn;
    QPushButton* OpenBtn;
    OpenDialog OpenDialog1;
    StyleBook StyleBook1;

    // Start-up fields.
    bool MAC_FLG = false;
    QString ROOTPATH;
    QString FILE_DELIM;
    QString MACAPP_PATH;
    QChar FILE_DELIM2;

    // The three web pages of the Help button, in the order they are opened.
    QStringList HELP_PAGES;

    // Handlers.
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormResize(QObject* Sender);
    void HelpBtnClick(QObject* Sender);
    void SendBtnClick(QObject* Sender);
    void InternetBtnClick(QObject* Sender);
    void OpenBtnClick(QObject* Sender);
    void ListBox1DblClick(QObject* Sender);
    void ListBox2ItemClick(QObject* Sender, QListWidgetItem* Item);
    void SpinBox1Change(QObject* Sender);
    void SpinBox2Change(QObject* Sender);
    void TrackBar1Change(QObject* Sender);
    void SBUpClick(QObject* Sender);
    void SBDownClick(QObject* Sender);
    void SBLeftClick(QObject* Sender);
    void SBRightClick(QObject* Sender);
    void ROTATEUPClick(QObject* Sender);
    void ROTATEDOWNClick(QObject* Sender);
    void ROTATELEFTClick(QObject* Sender);
    void ROTATERIGHTClick(QObject* Sender);
    void ColorPicker1Click(QObject* Sender);
    void ColorQuad1Click(QObject* Sender);

protected:
    void formShow() override { FormShow(this); }
    void formResize() override { FormResize(this); }
};

// The store and product pages that the Help button opens.
namespace HelpPages {
inline const char* const Android = "https://play.google.com/store/apps/details?id=app.glimmerly.photos";
inline const char* const IOS = "https://apps.apple.com/app/glimmerly-photos/id1600000001";
inline const char* const Product = "https://glimmerly.app/";
}
