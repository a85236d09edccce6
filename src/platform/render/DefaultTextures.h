#pragma once
// The seven default pictures of the shapes' materials: 640 x 480 landscapes painted by code
// (sky, sun or moon, hills or mountains, water, trees), one scene per material, the same
// pixels on every run. assets/texture1.png .. texture7.png are these pictures, written by
// the gl_make_textures tool.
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
}
