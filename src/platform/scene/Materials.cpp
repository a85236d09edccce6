#include "platform/scene/Materials.h"

TLightMaterialSource::TLightMaterialSource(QObject* owner) : TMaterialSource(owner) {}

namespace {
template <typename T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
}

void TLightMaterialSource::setDiffuse(TAlphaColor c) { if (assign(m_diffuse, c)) emit changed(); }
void TLightMaterialSource::setAmbient(TAlphaColor c) { if (assign(m_ambient, c)) emit changed(); }
void TLightMaterialSource::setEmissive(TAlphaColor c) { if (assign(m_emissive, c)) emit changed(); }
void TLightMaterialSource::setSpecular(TAlphaColor c) { if (assign(m_specular, c)) emit changed(); }

void TLightMaterialSource::setShininess(int s)
{
    if (assign(m_shininess, qBound(0, s, 128)))
        emit changed();
}

void TLightMaterialSource::setTexture(const QImage& picture, const QList<QImage>& mipLevels)
{
    if (picture.isNull() && m_texture.isNull())
        return;
    m_texture = picture;
    m_mipLevels = picture.isNull() ? QList<QImage>() : mipLevels;
    ++m_textureVersion;
    emit changed();
}

void TColorMaterialSource::setColor(TAlphaColor c)
{
    if (assign(m_color, c))
        emit changed();
}
