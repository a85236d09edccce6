#pragma once
// The 3D viewer: seven textured shapes on a shelf, the turning stage, the caption entry,
// and the show state that the viewer holds for the whole program.
#include "app/Windows.h"
#include "show/Show.h"
#include "platform/media/MediaPlayer.h"
#include "platform/render/SceneWindow.h"
#include "platform/scene/Scene.h"
#include "platform/tethering/Tethering.h"
#include "platform/widgets/LineEdit.h"

#include <QStringList>
#include <array>
#include <QTimer>

namespace imaging {
class PictureLoader;
class PicturePrefetch;
struct DecodeResult;
}

class ViewerWindow : public SceneWindow {
    Q_OBJECT
public:
    // `tools`: the tools window, whose colour swatch and size sliders the viewer writes;
    // `show`: the show the viewer plays.
    ViewerWindow(ToolsWindow* tools, Show* show);
    ~ViewerWindow() override;

    // Components, in declaration order.
    ColorMaterial* backgroundMaterial;
    Cone* cone;
    Cube* cube;
    Disk* disk;
    Layer3D* stageLayer; // the stage
    FloatAnimation* stageLap;
    Layer3D* captionLayer;
    LineEdit* captionEdit;
    MediaPlayer* player;
    Plane* plane;
    RoundCube* roundCube;
    Sphere* sphere;
    Text3D* text3D;
    LitMaterial* cubeMaterial;
    LitMaterial* sphereMaterial;
    LitMaterial* coneMaterial;
    QTimer* slideTimer;
    QTimer* playlistTimer;
    TetheringProfile* tetheringProfile;
    TetheringManager* tetheringManager;
    Light* lowerLeftLight;
    Light* lowerRightLight;
    Light* upperRightLight;
    Light* upperLeftLight;
    LitMaterial* roundCubeMaterial;
    LitMaterial* planeMaterial;
    LitMaterial* diskMaterial;
    LitMaterial* textMaterial;

    // Show state.
    bool settingSliders = false;
    float heldDepth = 0;
    float heldHeight = 0;
    float heldWidth = 0;
    QString pictureFilter;
    QString audioFilter;
    bool internetCancelled = false;
    bool peerConnected = false;

    // Handlers.
    void initialize();
    void onShown();
    void onCloseQuery(bool& canClose);
    void onKeyDown(int& key, QChar& keyChar, Qt::KeyboardModifiers modifiers);
    void onResized();
    void onSlideTimer();
    void onPlaylistTimer();
    // The music as the desktop's media keys steer it (MusicControl.cpp): play or go on,
    // pause, stop, and the next track of the playlist. Pause and stop hold the playlist
    // until the music is played again.
    void playMusic();
    void pauseMusic();
    void stopMusic();
    void nextTrack();
    void onCaptionChanged();
    void stageCube();
    void stageSphere();
    void stageCone();
    void stageRoundCube();
    void stageDisk();
    void stageText3D();
    void stagePlane();

    // Applies the tools window's colour box to the background (and backgroundMaterial) or
    // to the four lights, as its radio buttons choose.
    void applyColour();

    // Puts the picture file path on the staged shape; a failure changes nothing. A picture
    // decoded ahead from this very file goes on at once; any other is decoded on the imaging
    // worker, with a busy pointer meanwhile, and goes onto the texture of the shape that was
    // staged at the call when it arrives. A later call replaces one still waiting.
    void loadPicture(const QString& path);
    // Whether a picture that loadPicture asked for is still being decoded.
    bool isLoadingPicture() const;

    // The 1-based position of the last ch in text, -1 when it does not occur.
    static int lastPosition(const QString& text, QChar ch);

    // Sharing with peers (Sharing.cpp). The network window whose peer list and Send button
    // these steer is set once, after it is made.
    void setNetworkWindow(NetworkWindow* network) { m_network = network; }
    // Forgets every pairing and searches the local network for other instances.
    void findPeers();
    // Pairs with every instance among the managers a search found.
    void onManagersDiscovered(const QList<tethering::ManagerInfo>& found);
    // Lists the peers' profiles in the network window and connects to each.
    void listPeers();
    // The remote profiles that the peer list shows, in its order.
    QList<tethering::ProfileInfo> peerProfiles() const;
    // Sends the staged shape's picture to the peer chosen in the network window.
    void sendPicture();
    // A picture a peer sent: onto the staged shape, once decoded on the imaging worker.
    void onPictureReceived(const tethering::RemoteResource& resource);
    // How many pictures from peers are still being decoded.
    int receivedPicturesDecoding() const { return m_receivedPicturesDecoding; }

    // The shape table: for each shape, the object, the material that covers it and that
    // pictures go into, and its place on the shelf.
    struct ShapeInfo {
        Shape3D* shape = nullptr;
        LitMaterial* texture = nullptr;
        float shelfX = 0;
    };
    ShapeInfo shapeInfo(Shape shape) const;

    // The texture that pictures go into for a shape.
    LitMaterial* textureForShape(Shape shape) const { return shapeInfo(shape).texture; }

    // Puts `shape` on the stage at the held size, every other shape on the shelf.
    void stageShape(Shape shape);

    // The slide show's next picture, decoded ahead of its tick (SlideShow.cpp): asks for
    // the picture that the next tick will show, and hands loadPicture that picture when it was
    // decoded from the file as it still is (a null image otherwise).
    void prefetchNextPicture();
    // The same, once the picture a tick put up is in its texture (see SlideShow.cpp).
    void prefetchAfterSlideChange();
    QImage prefetchedPicture(const QString& path, QList<QImage>* mipLevels = nullptr);
    imaging::PicturePrefetch* picturePrefetch();

protected:
    void formShow() override { onShown(); }
    void formCloseQuery(bool& canClose) override { onCloseQuery(canClose); }
    void formKeyDown(int& key, QChar& keyChar, Qt::KeyboardModifiers shift) override
    {
        onKeyDown(key, keyChar, shift);
    }
    void formResize() override { onResized(); }

private:
    void shelveShapes();
    void connectSharing();
    // The decoded picture onto `texture` (none: no picture), and the staged shape staged anew.
    void putPicture(LitMaterial* texture, const QImage& picture, const QList<QImage>& mipLevels);
    void onPictureArrived(const QString& path, const imaging::DecodeResult& result);
    void setBusy(bool busy);
    void putReceivedPicture(const imaging::DecodeResult& decoded);

    imaging::PicturePrefetch* m_prefetch = nullptr;
    // Runs while the next decode waits for the tick's picture to be up; it starts the decode
    // all the same when it fires.
    QTimer* m_prefetchLatest = nullptr;
    imaging::PictureLoader* m_receivedPictures = nullptr;
    int m_receivedPicturesDecoding = 0;
    bool m_busy = false;
    LitMaterial* m_pictureTexture = nullptr; // where the picture being decoded goes
    ToolsWindow* m_tools;
    Show* m_show;
    NetworkWindow* m_network = nullptr;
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
