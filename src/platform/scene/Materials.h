#pragma once
// Material sources: what a shape's faces are made of. Not part of the scene tree; shapes
// point at them, several shapes may share one, and a change to a material asks every shape
// that uses it for a new frame.
#include <QImage>
#include <QObject>
#include <memory>

#include "platform/scene/AlphaColor.h"
#include "platform/scene/TexturePicture.h"

class Material : public QObject {
    Q_OBJECT
public:
    enum class Kind { Light, Color, Texture };
    Q_ENUM(Kind)

    explicit Material(QObject* owner = nullptr) : QObject(owner) {}
    virtual Kind kind() const = 0;

signals:
    void changed();
};

// A lit material. Lit colour = emissive + sum over lights of
//   (diffuse x texture x N.L + specular x (R.V)^shininess) x light colour
// (ambient is kept for completeness; the scene's lights are all directional).
// At creation: diffuse $FFFFFFFF, ambient $FF000000, emissive $00000000, specular $FF606060,
// shininess 30, no texture.
//
// The texture is a picture set on the CPU. It may be set at any time, with or without a GL
// context current and while the viewer is hidden; each change bumps textureVersion(), and a
// renderer uploads again when the version it holds differs. A null image means "no texture"
// (the diffuse colour alone). Once a renderer has uploaded it, the pixels live in its GPU
// texture only (see TexturePicture); texture() reads them back.
class LitMaterial : public Material {
    Q_OBJECT
public:
    explicit LitMaterial(QObject* owner = nullptr);
    Kind kind() const override { return Kind::Light; }

    Argb diffuse() const { return m_diffuse; }
    Argb ambient() const { return m_ambient; }
    Argb emissive() const { return m_emissive; }
    Argb specular() const { return m_specular; }
    int shininess() const { return m_shininess; }
    void setDiffuse(Argb c);
    void setAmbient(Argb c);
    void setEmissive(Argb c);
    void setSpecular(Argb c);
    // Clamped to 0..128.
    void setShininess(int s);

    // The picture's pixels (read back from the GPU when they are there: UI thread only).
    QImage texture() const { return m_picture ? m_picture->image() : QImage(); }
    bool hasTexture() const { return m_picture != nullptr; }
    // mipLevels: levels 1.. of the picture's mip chain made ahead (optional; the renderer
    // makes them itself when none are given or they do not fit the picture).
    void setTexture(const QImage& picture, const QList<QImage>& mipLevels = {});
    void clearTexture() { setTexture(QImage()); }
    quint64 textureVersion() const { return m_textureVersion; }
    // The picture as renderers take it; null when there is none.
    const std::shared_ptr<TexturePicture>& picture() const { return m_picture; }

private:
    Argb m_diffuse = 0xFFFFFFFFu;
    Argb m_ambient = 0xFF000000u;
    Argb m_emissive = 0x00000000u;
    Argb m_specular = 0xFF606060u;
    int m_shininess = 30;
    std::shared_ptr<TexturePicture> m_picture;
    quint64 m_textureVersion = 0;
};

// An unlit, single-colour material ($FF808080 at creation).
class ColorMaterial : public Material {
    Q_OBJECT
public:
    explicit ColorMaterial(QObject* owner = nullptr) : Material(owner) {}
    Kind kind() const override { return Kind::Color; }

    Argb color() const { return m_color; }
    void setColor(Argb c);

private:
    Argb m_color = 0xFF808080u;
};

// An unlit material that shows its picture as it stands, whatever the lights (a white
// surface until it has one). The texture behaves as LitMaterial's does.
class TextureMaterial : public Material {
    Q_OBJECT
public:
    explicit TextureMaterial(QObject* owner = nullptr) : Material(owner) {}
    Kind kind() const override { return Kind::Texture; }

    const QImage& texture() const { return m_texture; }
    void setTexture(const QImage& picture);
    quint64 textureVersion() const { return m_textureVersion; }

private:
    QImage m_texture;
    quint64 m_textureVersion = 0;
};
