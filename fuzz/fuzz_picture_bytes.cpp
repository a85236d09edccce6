// libFuzzer target: decoding a picture from bytes, as HTTP replies and peers' streams reach
// it. Any input must give a picture within the edge, a failure or no bytes: never a crash,
// a hang or a runaway allocation.
#include "platform/imaging/Picture.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv); // image format plugins are found through it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr int edge = 256;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const imaging::DecodeResult r = imaging::decodeBytes(bytes, edge);
    if (r.isPicture()) {
        if (r.image.isNull() || r.image.width() > edge || r.image.height() > edge
            || r.image.format() != imaging::TextureFormat)
            std::abort();
    } else if (!r.image.isNull() || (r.isNoBytes() && size != 0)) {
        std::abort();
    }
    return 0;
}
