#pragma once
// The tools window: the control palette of the show and the program's main window.
#include "platform/dialogs/OpenDialog.h"
#include "platform/scene/Easing.h"
#include "platform/widgets/ColorChain.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/PadButton.h"
#include "platform/widgets/StyleBook.h"
#include "platform/widgets/TrackBar.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <array>

// The easing list of the tools window, top to bottom: its texts are the curves' names, and a
// click on a row sets that row's curve.
inline constexpr std::array<TInterpolationType, 11> EasingListOrder{
    TInterpolationType::Linear,      TInterpolationType::Cubic,     TInterpolationType::Back,
    TInterpolationType::Bounce,      TInterpolationType::Circular,  TInterpolationType::Elastic,
    TInterpolationType::Exponential, TInterpolationType::Quadratic, TInterpolationType::Quartic,
    TInterpolationType::Quintic,     TInterpolationType::Sinusoidal};

class TControl1 : public TForm {
    Q_OBJECT
public:
    TControl1();

    // Components, in declaration order.
    TLayout* Layout1;
    TPadButton* ROTATEUP;
    TPath* Path1;
    TPadButton* ROTATEDOWN;
    TPath* Path2;
    TPadButton* ROTATELEFT;
    TPath* Path3;
    TPadButton* ROTATERIGHT;
    TPath* Path4;
    TGlowEffect GlowEffect2;
    QPushButton* HelpBtn;
    QSpinBox* SpinBox2;
    TTrackBar* TrackBar3;
    TTrackBar* TrackBar2;
    TTrackBar* TrackBar1;
    QGroupBox* GRPCOLOR;
    QRadioButton* RDBACK;
    QRadioButton* RDLIGHT;
    TColorBox* ColorBox1;
    TColorQuad* ColorQuad1;
    TColorPicker* ColorPicker1;
    QSpinBox* SpinBox1;
    QListWidget* ListBox2;
    QListWidget* ListBox1;
    TLayout* LayoutNavigator;
    TPadButton* SBUp;
    TPath* ArrowUp;
    TPadButton* SBDown;
    TPath* ArrowDown;
    TPadButton* SBLeft;
    TPath* ArrowLeft;
    TPadButton* SBRight;
    TPath* ArrowRight;
    TGlowEffect GlowEffect1;
    QPushButton* SendBtn;
    QPushButton* InternetBtn;
    QPushButton* OpenBtn;
    TOpenDialog OpenDialog1;
    TStyleBook StyleBook1;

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
