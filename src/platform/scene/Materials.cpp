/*
 * Setters of the three material kinds. Each emits changed() only when the stored value differs,
 * through assign() or, for textures, a null check.
 */
#include "platform/scene/Materials.h"

LitMaterial::LitMaterial(QObject* owner) : Material(owner) {}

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

void LitMaterial::setDiffuse(Argb c) { if (assign(m_diffuse, c)) emit changed(); }
void LitMaterial::setAmbient(Argb c) { if (assign(m_ambient, c)) emit changed(); }
void LitMaterial::setEmissive(Argb c) { if (assign(m_emissive, c)) emit changed(); }
void LitMaterial::setSpecular(Argb c) { if (assign(m_specular, c)) emit changed(); }

void LitMaterial::setShininess(int s)
{
    // Clamps before comparing: 200 becomes 128, and nothing is emitted if 128 was already stored.
    if (assign(m_shininess, qBound(0, s, 128)))
        emit changed();
}

void LitMaterial::setTexture(const QImage& picture, const QList<QImage>& mipLevels)
{
    if (picture.isNull() && !m_picture)
        return;
    // Any non-null picture, even the same one again, gets a new TexturePicture and a higher
    // version, so renderers upload it again.
    m_picture = picture.isNull() ? nullptr : std::make_shared<TexturePicture>(picture, mipLevels);
    ++m_textureVersion;
    emit changed();
}

void TextureMaterial::setTexture(const QImage& picture)
{
    if (picture.isNull() && m_texture.isNull())
        return;
    m_texture = picture;
    ++m_textureVersion;
    emit changed();
}

void ColorMaterial::setColor(Argb c)
{
    if (assign(m_color, c))
        emit changed();
}
