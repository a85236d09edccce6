// The viewer's side of sharing pictures with peers: finding and pairing other instances,
// the peer list of the network window, sending the staged picture and showing pictures
// that arrive.
#include "network/NetworkWindow.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/imaging/PictureLoader.h"
#include "viewer/ViewerWindow.h"

namespace {

// What other instances call themselves, and what their profiles' texts begin with.
const QString ManagerText = QStringLiteral("Glimmerly");
const QString ProfilePrefix = QStringLiteral("GlimmerlyApp1");
// The answer this instance gives when a peer asks for a password.
const QString PasswordAnswer = QStringLiteral("7319");

} // namespace

void ViewerWindow::connectSharing()
{
    tetheringManager->text = ManagerText;
    connect(tetheringManager, &TetheringManager::endManagersDiscovery, this,
            guarded([this](const QList<tethering::ManagerInfo>& found) { onManagersDiscovered(found); }));
    connect(tetheringManager, &TetheringManager::endProfilesDiscovery, this, guarded([this] { listPeers(); }));
    connect(tetheringManager, &TetheringManager::remoteManagerShutdown, this, guarded([this] { listPeers(); }));
    connect(tetheringManager, &TetheringManager::requestManagerPassword, this,
            [](const QString&, QString& password) { password = PasswordAnswer; }, Qt::DirectConnection);
    connect(tetheringProfile, &TetheringProfile::resourceReceived, this,
            [this](const tethering::RemoteResource& resource) { onPictureReceived(resource); });
}

void ViewerWindow::findPeers()
{
    m_network->peerList->clear();
    m_network->sendButton->setEnabled(false);
    const QList<tethering::ManagerInfo> paired = tetheringManager->pairedManagers();
    for (auto it = paired.crbegin(); it != paired.crend(); ++it)
        tetheringManager->unpairManager(*it);
    tetheringManager->discoverManagers();
}

void ViewerWindow::onManagersDiscovered(const QList<tethering::ManagerInfo>& found)
{
    for (const tethering::ManagerInfo& manager : found)
        if (manager.managerText == ManagerText)
            tetheringManager->pairManager(manager);
    if (!found.isEmpty())
        m_network->sendButton->setEnabled(true);
}

QList<tethering::ProfileInfo> ViewerWindow::peerProfiles() const
{
    QList<tethering::ProfileInfo> peers;
    for (const tethering::ProfileInfo& profile : tetheringManager->remoteProfiles())
        if (profile.profileText.startsWith(ProfilePrefix))
            peers << profile;
    return peers;
}

void ViewerWindow::listPeers()
{
    QComboBox* list = m_network->peerList;
    list->clear();
    m_network->sendButton->setEnabled(false);
    const QList<tethering::ProfileInfo> peers = peerProfiles();
    for (const tethering::ProfileInfo& profile : peers)
        list->addItem(profile.profileText);
    if (list->count() == 0)
        return;
    list->setCurrentIndex(0);
    for (const tethering::ProfileInfo& profile : peers)
        peerConnected = tetheringProfile->connectToProfile(profile); // a failure goes on to the next
    m_network->sendButton->setEnabled(true);
}

void ViewerWindow::sendPicture()
{
    const QImage picture = textureForShape(m_show->stagedShape)->texture();
    if (picture.width() == 0 || picture.height() == 0) {
        showMessage(QStringLiteral("Please, Select a Photo before Sending"), this);
        return;
    }
    // The entry at position n stands for the n-th listed peer among the remote profiles.
    const int entry = m_network->peerList->currentIndex();
    const QList<tethering::ProfileInfo> peers = peerProfiles();
    if (entry < 0 || entry >= peers.size())
        throw GlimmerlyError(QStringLiteral("Argument out of range"));
    const tethering::ProfileInfo peer = peers.at(entry);
    peerConnected = tetheringProfile->connectToProfile(peer);
    const QByteArray png = imaging::encodePng(picture);
    const QString description = QStringLiteral("Picture") + m_network->peerList->itemText(entry) + QLatin1Char('|')
                                + m_show->currentPicturePath;
    tetheringProfile->sendStream(peer, description, png); // a transfer that broke passes unnoticed
}

void ViewerWindow::onPictureReceived(const tethering::RemoteResource& resource)
{
    if (resource.hint.startsWith(QLatin1String("File")) || resource.hint.startsWith(QLatin1String("Media")))
        return;
    // Decoded on the imaging worker, under the picture limits and fitted to a texture, with
    // its mip levels (the frame that finishes its upload then makes none); it goes onto the
    // shape staged when it arrives.
    if (!m_receivedPictures) {
        m_receivedPictures = new imaging::PictureLoader(this);
        connect(m_receivedPictures, &imaging::PictureLoader::decoded, this,
            [this](const imaging::PictureTicket&, const imaging::DecodeResult& result) {
                --m_receivedPicturesDecoding;
                putReceivedPicture(result);
            });
    }
    ++m_receivedPicturesDecoding;
    m_receivedPictures->requestBytes(resource.stream, imaging::DefaultMaxEdge, true);
}

void ViewerWindow::putReceivedPicture(const imaging::DecodeResult& decoded)
{
    // The staged shape comes after the stage's style element and its lap.
    const bool styled = stageLayer->child(0) && stageLayer->child(0)->componentName().isEmpty()
                        && stageLayer->child(1) && stageLayer->child(1)->componentName() == QLatin1String("FloatAnimation1");
    SceneObject* staged = stageLayer->child(styled ? 2 : 1);
    QList<LitMaterial*> textures;
    for (Shape shape : AllShapes) {
        const ShapeInfo info = shapeInfo(shape);
        if (info.shape != staged)
            continue;
        textures << info.texture;
        if (shape == Shape::Text3D) // its shaft and its back too
            textures << qobject_cast<LitMaterial*>(text3D->materialShaftSource())
                     << qobject_cast<LitMaterial*>(text3D->materialBackSource());
    }
    if (textures.isEmpty())
        return;
    if (decoded.isFailed()) {
        qCDebug(lcViewer) << "received picture not shown:" << decoded.reason;
        return;
    }
    // Given to every texture, so that a picture is never applied in part.
    for (LitMaterial* texture : textures)
        if (texture)
            texture->setTexture(decoded.image, decoded.mipLevels); // no bytes: no pixels
    stageLayer->repaint();
}
