#pragma once
// Colours of the scene: 32-bit ARGB with alpha in the top byte, written $AARRGGBB.
// The layout is that of QRgb, so QColor::fromRgba(c) and QColor::rgba() convert both ways.
#include <QColor>
#include <QtGlobal>

using TAlphaColor = quint32;

namespace AlphaColors {
inline constexpr TAlphaColor White = 0xFFFFFFFFu;
inline constexpr TAlphaColor Black = 0xFF000000u;
inline constexpr TAlphaColor Null = 0x00000000u;
}

inline QColor alphaColorToQColor(TAlphaColor c) { return QColor::fromRgba(c); }
inline TAlphaColor qColorToAlphaColor(const QColor& c) { return c.rgba(); }
