#pragma once
// TexturePicture: the picture of a lit material, whose pixels may move off the CPU. A
// renderer that has the picture in a GPU texture takes the CPU pixels (and the mip levels
// made ahead) away to save their memory, leaving a way to read them back; image() then reads
// them back from the texture, and the renderer gives them back (moveBack) before that texture
// goes while the material still shows the picture.
//
// UI thread only: reading back makes the renderer's GL context current.
#include <QImage>
#include <QList>
#include <functional>

class TexturePicture {
public:
    TexturePicture(const QImage& image, const QList<QImage>& mipLevels)
        : m_image(image), m_mipLevels(mipLevels), m_size(image.size()), m_format(image.format())
    {
    }

    QSize size() const { return m_size; }
    QImage::Format format() const { return m_format; }
    // Whether the pixels are on the CPU (heldImage() and mipLevels() then give them).
    bool isHeld() const { return !m_readBack; }
    const QImage& heldImage() const { return m_image; }
    const QList<QImage>& mipLevels() const { return m_mipLevels; }

    // The pixels, read back from where they went when not held (a null image when that
    // fails). Each call that reads back makes a new copy; nothing is kept.
    QImage image() const;

    // The pixels go to `holder`, which gives them back through readBack: the CPU copies
    // are dropped. Does nothing when they already went elsewhere.
    void moveOut(const void* holder, std::function<QImage()> readBack);
    // `holder` gives the pixels back now (its texture is going): read back and held again.
    // Does nothing unless `holder` has them.
    void moveBack(const void* holder);
    // `holder` can no longer give the pixels back (its GL context went unseen): they are lost.
    void lose(const void* holder);
    bool isHeldBy(const void* holder) const { return m_holder == holder && m_readBack; }

private:
    QImage m_image;
    QList<QImage> m_mipLevels;
    QSize m_size;
    QImage::Format m_format;
    const void* m_holder = nullptr;
    std::function<QImage()> m_readBack;
};
