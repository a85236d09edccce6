#pragma once
// RIFF MIDI (.rmi): a standard MIDI file wrapped in a RIFF container of form "RMID". The
// player's MIDI decoder only recognises the wrapper when "data" is its first chunk, but a
// LIST chunk (title, copyright) in front of it is common, so the player unwraps every RMID
// file to its bare MIDI data and plays that from memory.
#include <QByteArray>
#include <optional>

namespace Rmid {

// True when the bytes begin like a RIFF file of form "RMID" (12 bytes are enough).
bool isRmid(const QByteArray& head);

// The contents of the first complete "data" chunk of an RMID file, or nothing when the
// file holds none (no such chunk, or its declared size runs past the end of the bytes).
// Chunks are walked by their declared sizes, padded to even as RIFF requires; the RIFF
// size field itself is not trusted, the end of the bytes is.
std::optional<QByteArray> midiData(const QByteArray& file);

}
