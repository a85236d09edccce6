#pragma once
// A texture's mip chain: each level half the one before (an odd edge rounds down), down to
// 1 x 1.
#include <QSize>
#include <algorithm>

inline QSize nextMipSize(QSize size)
{
    return QSize(std::max(1, size.width() / 2), std::max(1, size.height() / 2));
}

// How many levels a chain from `base` down to 1 x 1 has, `base` itself included.
inline int mipLevelCount(QSize base)
{
    int levels = 1;
    for (QSize size = base; size != QSize(1, 1); size = nextMipSize(size))
        ++levels;
    return levels;
}
