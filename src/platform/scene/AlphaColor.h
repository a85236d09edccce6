#pragma once
// Colours of the scene: 32-bit ARGB with alpha in the top byte, written $AARRGGBB.
// The layout is that of QRgb, so QColor::fromRgba(c) and QColor::rgba() convert both ways.
#include <QColor>
#include <QtGlobal>

using Argb = quint32;

namespace AlphaColors {
inline constexpr Argb White = 0xFFFFFFFFu;
inline constexpr Argb Black = 0xFF000000u;
inline constexpr Argb Null = 0x00000000u;
}

inline QColor alphaColorToQColor(Argb c) { return QColor::fromRgba(c); }
inline Argb qColorToAlphaColor(const QColor& c) { return c.rgba(); }
