// libFuzzer target: unwrapping an RMID file to its MIDI data, as the player does with any
// .rmi file it is given. Any input must give nothing or a piece of the input that lies after
// a RIFF header and a chunk header: never a crash, a hang or bytes from outside the input.
#include "platform/media/Rmid.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QByteArray> midi = Rmid::midiData(file);
    if (!midi)
        return 0;
    // A RIFF header (12 bytes) and the data chunk's header (8) come before the data.
    if (!Rmid::isRmid(file) || midi->size() > file.size() - 20)
        std::abort();
    // The data is the input's own bytes, found after those headers.
    if (file.indexOf(*midi, 20) < 0)
        std::abort();
    if (Rmid::midiData(file) != midi) // the same answer every time
        std::abort();
    return 0;
}
