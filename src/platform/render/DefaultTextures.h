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

// Raw pictures: Width x Height pixels, RGB, 3 bytes each, rows top to bottom, then
// optionally its mip levels the same way (each half the one before, rounded down, down to
// 1 x 1), nothing else. The program keeps its default pictures so in its resources
// (uncompressed): unpacking one is a copy, not a decode, and loads no image format plugin,
// which is most of what decoding the seven at start cost; with the levels made ahead, the
// first frame makes none (under a software rasteriser the first level generation of a run
// cost about 80 ms, most of the first frame).
// Empty unless the picture is Width x Height and the levels, when given, are its whole chain.
QByteArray packed(const QImage& picture, const QList<QImage>& mipLevels = {});
// The picture held raw in resource `path`, as Format_RGB32; a null image when the resource
// is missing or of neither raw size. `mipLevels`, when given, receives its levels
// (Format_RGB32), or none when the resource holds none.
QImage unpacked(const QString& path, QList<QImage>* mipLevels = nullptr);
}
