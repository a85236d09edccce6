#pragma once
// The 3D viewer: seven textured shapes on a shelf, the turning stage, the caption entry,
// and the show state that the viewer holds for the whole program.
#include "platform/media/MediaPlayer.h"
#include "platform/render/SceneWindow.h"
#include "platform/scene/Scene.h"
#include "platform/tethering/Tethering.h"
#include "platform/widgets/LineEdit.h"

#include <QStringList>
#include <QTimer>

namespace imaging {
class PicturePrefetch;
}

class TGlimmerly1 : public SceneWindow {
    Q_OBJECT
public:
    TGlimmerly1();

    // Components, in declaration order.
    ColorMaterial* ColorMaterialSource1;
    Cone* Cone1;
    Cube* Cube1;
    Disk* Disk1;
    Layer3D* Layer3D3; // the stage
    FloatAnimation* FloatAnimation1;
    Layer3D* Layer3D4; // the caption layer
    LineEdit* Edit1;
    MediaPlayer* MediaPlayer1;
    Plane* Plane1;
    RoundCube* RoundCube1;
    Sphere* Sphere1;
    Text3D* Text3D1;
    LitMaterial* LightMaterialSource1;
    LitMaterial* LightMaterialSource2;
    LitMaterial* LightMaterialSource3;
    QTimer* Timer1;
    QTimer* Timer2;
    TetheringProfile* TetheringAppProfile1;
    TetheringManager* TethMangr1;
    Light* Light1;
    Light* Light2;
    Light* Light3;
    Light* Light4;
    LitMaterial* LightMaterialSource4;
    LitMaterial* LightMaterialSource5;
    LitMaterial* LightMaterialSource6;
    LitMaterial* LightMaterialSource7;

    // Show state.
    bool SKIP_FLG = false;
    int HLDFILT_INDEX = 0;
    int PICTURE_CTN = 0;
    int CURPATH_CTN = 0;
    int MUSIC_CTN = 0;
    int MPLAY_CTN = 0;
    int SHAPE_FLG = 0;
    float HLDDEPTH = 0;
    float HLDHEIGHT = 0;
    float HLDWIDTH = 0;
    QString CURRENT_PATH;
    QString WKFILTER;
    QString WKFILTER2;
    bool CANCEL_FLG = false;
    bool Connected = false;
    QStringList MUSIC_ARR;   // track paths in the order chosen; grows as needed
    QStringList PICTURE_ARR; // picture paths in the order chosen; grows as needed

    // Handlers.
    void Form3DCreate(QObject* Sender);
    void Form3DShow(QObject* Sender);
    void Form3DCloseQuery(QObject* Sender, bool& CanClose);
    void Form3DKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);
    void Form3DResize(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Timer2Timer(QObject* Sender);
    void Edit1Change(QObject* Sender);
    void Cube1DblClick(QObject* Sender);
    void Sphere1DblClick(QObject* Sender);
    void Cone1DblClick(QObject* Sender);
    void RoundCube1DblClick(QObject* Sender);
    void Disk1DblClick(QObject* Sender);
    void Text3D1DblClick(QObject* Sender);
    void Plane1DblClick(QObject* Sender);

    // Applies the tools window's colour box to the background (and ColorMaterialSource1) or
    // to the four lights, as its radio buttons choose.
    void SetLights();

    // Puts the picture file WrkPath on the staged shape; a failure changes nothing.
    void LoadPicture(const QString& WrkPath);

    // The 1-based position of the last WrkChar in WrkString, -1 when it does not occur.
    int InStrRev(const QString& WrkString, QChar WrkChar) const;

    // The seven shapes by their code (SHAPE_FLG: 0 cube, 1 sphere, 2 cone, 3 rounded cube,
    // 4 disk, 5 3D text, 6 plane): the shape, the material that covers it and that pictures go
    // into, and its place on the shelf. Outside 0..6: all empty.
    static constexpr int ShapeCount = 7;
    struct ShapeInfo {
        Shape3D* shape = nullptr;
        LitMaterial* texture = nullptr;
        float shelfX = 0;
    };
    ShapeInfo shapeInfo(int code) const;

    // The texture that pictures go into for a shape code (nullptr outside 0..6).
    LitMaterial* textureForShape(int code) const { return shapeInfo(code).texture; }

    // The slide show's next picture, decoded ahead of its tick (GlimmerlyShow.cpp): asks for
    // the picture that the next tick will show, and hands LoadPicture that picture when it was
    // decoded from the file as it still is (a null image otherwise).
    void prefetchNextPicture();
    QImage prefetchedPicture(const QString& WrkPath, QList<QImage>* mipLevels = nullptr);
    imaging::PicturePrefetch* picturePrefetch();

protected:
    void formShow() override { Form3DShow(this); }
    void formCloseQuery(bool& canClose) override { Form3DCloseQuery(this, canClose); }
    void formKeyDown(int& key, QChar& keyChar, Qt::KeyboardModifiers shift) override
    {
        Form3DKeyDown(this, key, keyChar, shift);
    }
    void formResize() override { Form3DResize(this); }

private:
    void ShelveShapes();
    void stage(Shape3D* shape, int code);
    imaging::PicturePrefetch* m_prefetch = nullptr;
};

// The open dialog's filters: picture types, then audio types (and both).
namespace FileFilters {
inline const char* const Pictures =
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmp | "
    "*.wmp;|All Picture Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmp";
inline const char* const Audio =
    "MP3 | *.mp3;|WMA | *.wma;|MID | *.mid;|RMI | *.rmi;|WAV | *.wav;|All Audio Files | "
    "*.wma;*.mid;*.rmi;*.wav;*.mp3;*.mp4|Both File Types | "
    "*.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmp;*.wma;*.mid;*.rmi;*.wav;*.mp3;*.mp4";
}
