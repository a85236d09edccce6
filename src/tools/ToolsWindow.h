#pragma once
// The tools window: the control palette of the show and the program's main window.
#include "app/Windows.h"
#include "show/Show.h"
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

class ToolsWindow : public AppWindow {
    Q_OBJECT
public:
    // `show`: the show whose lists the Open button fills.
    explicit ToolsWindow(Show* show);
    // The windows the tools steer and show: set once, after they are made.
    void setWindows(ViewerWindow* viewer, InternetWindow* internet, NetworkWindow* network, HelpWindow* help);

    // Components, in declaration order.
    PadLayout* turnPad;
    PadButton* turnUpButton;
    Chevron* turnUpChevron;
    PadButton* turnDownButton;
    Chevron* turnDownChevron;
    PadButton* turnLeftButton;
    Chevron* turnLeftChevron;
    PadButton* turnRightButton;
    Chevron* turnRightChevron;
    QPushButton* helpButton;
    QSpinBox* displaySecondsBox;
    FloatSlider* widthSlider;
    FloatSlider* heightSlider;
    FloatSlider* depthSlider;
    QGroupBox* colourTargetGroup;
    QRadioButton* backgroundRadio;
    QRadioButton* lightsRadio;
    ColorSwatch* colourSwatch;
    ColorSquare* colourSquare;
    HueStrip* hueStrip;
    QSpinBox* lapSecondsBox;
    QListWidget* easingList;
    QListWidget* propertyList;
    PadLayout* movePad;
    PadButton* moveUpButton;
    Chevron* moveUpChevron;
    PadButton* moveDownButton;
    Chevron* moveDownChevron;
    PadButton* moveLeftButton;
    Chevron* moveLeftChevron;
    PadButton* moveRightButton;
    Chevron* moveRightChevron;
    QPushButton* sendButton;
    QPushButton* internetButton;
    QPushButton* openButton;
    OpenDialog openDialog;
    StyleBook styleBook;

    // Start-up fields.
    bool isMac = false;
    QString startDirectory;
    QString pathDelimiter;
    QString macAppPath;
    QChar pathDelimiterChar;

    // The three web pages of the Help button, in the order they are opened.
    QStringList helpPages;

    // Handlers.
    void initialize();
    void onShown();
    void onResized();
    void onHelpClicked();
    void onSendClicked();
    void onInternetClicked();
    void onOpenClicked();
    // Takes files as a choice in the open dialog does (the command line, a drop): the same
    // sorting into pictures and tracks, the same rules for one file and for several, then the
    // first track started when the player is idle. An empty list changes nothing.
    void openFiles(const QStringList& files);
    void restartLap();
    void onEasingClicked(QListWidgetItem* item);
    void onLapSecondsChanged();
    void onDisplaySecondsChanged();
    void onSizeSliderChanged();
    void onMoveUp();
    void onMoveDown();
    void onMoveLeft();
    void onMoveRight();
    void onTurnUp();
    void onTurnDown();
    void onTurnLeft();
    void onTurnRight();
    void onHueClicked();
    void onColourSquareClicked();

private:
    // The choice itself: one file, or several (full paths, in the order chosen).
    void takeChosenFiles(const QStringList& files);
    // Starts the playlist's next track when there is one to start and the player is idle.
    void startFirstTrack();

    Show* m_show;
    ViewerWindow* m_viewer = nullptr;
    InternetWindow* m_internet = nullptr;
    NetworkWindow* m_network = nullptr;
    HelpWindow* m_help = nullptr;

protected:
    void formShow() override { onShown(); }
    void formResize() override { onResized(); }
};

// The store and product pages that the Help button opens.
namespace HelpPages {
inline const char* const Android = "https://play.google.com/store/apps/details?id=app.glimmerly.photos";
inline const char* const IOS = "https://apps.apple.com/app/glimmerly-photos/id1600000001";
inline const char* const Product = "https://glimmerly.app/";
}
