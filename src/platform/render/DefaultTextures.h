#pragma once
// The seven default pictures of the shapes' materials: 640 x 480 landscapes painted by code
// (sky, sun or moon, hills or mountains, water, trees), one scene per material, the same
// pixels on every run. assets/texture1.png .. texture7.png are these pictures, written by
// the gl_make_textures tool, which also writes them as raw rows for the program's resources
// (see unpacked()).
#include <QImage>

namespace DefaultTextures {
inline constexpr int Count = 7;
inline constexpr int Width = 640;
inline constexpr int Height = 480;
// index 1..7 (the material's number); any other index gives a null image.
QImage paint(int index);
// The internet window's preview photograph: dusk over a lake, 640 x 480
// (assets/preview.png).
QImage paintDusk();

// Raw pictures: Width x Height pixels as QImage::Format_RGBX8888 (the bytes R G B 255 on
// any machine), rows top to bottom, then optionally its mip levels the same way (each half
// the one before, rounded down, down to 1 x 1), nothing else. That is the byte order GL
// keeps an RGBA8 texture in, so the upload is a plain copy (a BGRA one is swizzled pixel by
// pixel under a software rasteriser: about half as much time again). The program keeps its default pictures so in its resources (uncompressed): an
// unpacked picture is the resource's own memory, neither decoded nor copied, and no image
// format plugin is loaded; with the levels made ahead, the first frame makes none (under a
// software rasteriser the first level generation of a run cost about 80 ms, most of the
// first frame).
// Empty unless the picture is Width x Height and the levels, when given, are its whole chain.
QByteArray packed(const QImage& picture, const QList<QImage>& mipLevels = {});
// The picture held raw in resource `path` (Format_RGBX8888, read-only: a change copies it); a
// null image when the resource is missing or of neither raw size. `mipLevels`, when given,
// receives its levels, or none when the resource holds none. Once the last copy of such an
// image is gone, the resource's pages it covered are let go where they are read-only pages
// of the program's file (read again from the file if it is unpacked again), so a picture
// that went to a texture does not stay in memory twice.
QImage unpacked(const QString& path, QList<QImage>* mipLevels = nullptr);
}
