#pragma once
// The internet picture window: a list of picture addresses, kept in the list file beside the
// program's start directory, previewed one at a time on a spinning cube; "Select" hands the
// preview to the stage (the tools window's Internet button does the hand-over).
#include "app/Windows.h"
#include "internet/UrlListFile.h"
#include "platform/http/HttpClient.h"
#include "platform/widgets/AppWindow.h"
#include "platform/widgets/ColorChain.h"
#include "platform/widgets/StyleBook.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>

class Cube;
class FloatAnimation;
class TextureMaterial;
class Viewport3D;

class InternetWindow : public AppWindow {
    Q_OBJECT
public:
    // `tools`: where the list file lives (its start directory); `viewer`: whose background
    // colour this window takes and which carries the user's choice.
    InternetWindow(ToolsWindow* tools, ViewerWindow* viewer);
    // The help window its Help button shows: set once, after it is made.
    void setHelpWindow(HelpWindow* help) { m_help = help; }

    // Components, in declaration order.
    QWidget* toolBar;
    QPushButton* selectButton;
    QPushButton* helpButton;
    QPushButton* closeButton;
    QWidget* statusBar;
    QLabel* addressLabel; // the address last clicked in the list; "." until then
    QListWidget* urlList;
    QSplitter* splitter;
    Viewport3D* viewport;
    Cube* previewCube;
    TextureMaterial* previewMaterial; // starts as the built-in photograph
    FloatAnimation* previewSpin;
    HttpClient* http;
    QImage downloaded; // the last download that decoded; none at first
    ColorPanel* colourPanel;
    QComboBox* urlField; // where a new address is typed

    void initialize();

    // Handlers.
    void onSelectClicked();
    void onCloseClicked();
    void onHelpClicked();
    void onColourChanged();
    void onUrlFieldKey(int key);
    void onListClicked();
    void onListKey(int key);
    void onViewportResized();

    // Downloads `url` onto the preview cube: false when the download failed (silently);
    // raises "Loading bitmap failed." when the bytes are no picture, the preview unchanged.
    bool fetchPicture(const QString& url);
    // Whether a typed address must stay out of the list: listed already (a–z compared
    // without regard to case), or it does not download as a picture.
    bool rejectUrl(const QString& url);

    QString listFilePath() const;
    static QStringList builtInUrls();
    // The letters a–z made capitals, every other character as it is.
    static QString upperCaseAscii(QString text);

    // The list file's encoding, as found at the last read (UTF-8 without a mark before one).
    UrlListFile::Encoding listEncoding() const { return m_listEncoding; }

protected:
    void formShow() override;
    void formClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToolsWindow* m_tools;
    ViewerWindow* m_viewer;
    HelpWindow* m_help = nullptr;
    UrlListFile::Encoding m_listEncoding = UrlListFile::Encoding::Utf8;
    // A list file that is there but could not be read is left as it is at closing.
    bool m_keepListFile = false;
};
