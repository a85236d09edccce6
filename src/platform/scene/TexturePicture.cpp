/*
 * Moves a picture's pixels between CPU memory and a holder known only by its pointer. moveOut
 * drops the CPU copies and keeps a read-back function. moveBack reads the pixels back into the CPU
 * image, and lose forgets the holder without reading anything.
 */
#include "platform/scene/TexturePicture.h"

QImage TexturePicture::image() const
{
    if (!m_readBack)
        return m_image;
    QImage back = m_readBack();
    // A read-back of the wrong size counts as a failure; one in another format is converted to the
    // format given at construction.
    if (back.isNull() || back.size() != m_size)
        return {};
    return back.format() == m_format ? back : back.convertToFormat(m_format);
}

void TexturePicture::moveOut(const void* holder, std::function<QImage()> readBack)
{
    if (m_readBack || !readBack)
        return;
    m_holder = holder;
    m_readBack = std::move(readBack);
    m_image = QImage();
    m_mipLevels.clear();
}

void TexturePicture::moveBack(const void* holder)
{
    if (!isHeldBy(holder))
        return;
    // Only the base image comes back; the mip levels dropped by moveOut stay empty.
    m_image = image();
    m_readBack = nullptr;
    m_holder = nullptr;
}

void TexturePicture::lose(const void* holder)
{
    if (!isHeldBy(holder))
        return;
    m_readBack = nullptr;
    m_holder = nullptr;
}
