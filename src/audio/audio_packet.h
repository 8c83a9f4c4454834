// Decoding one track's audio packet of a frame: its PCM byte count, then its blocks.
#pragma once

#include <cstdint>

#include "audio/audio_decoder.h"

namespace vexa {

// Receives the decoded 16-bit PCM of a packet piece by piece, in order.
using AudioPcmSink = void (*)(void* context, const uint8_t* bytes, uint32_t count);

// Decodes the packet (the length bytes after the track's length word): while counted bytes
// remain, one block, of whose output the first min(handed bytes, remaining) go to the sink.
// Decoding ends early, with the rest of the count undelivered, when the packet's blocks are used
// up; a packet shorter than its count field, or a track whose decoder could not be created
// (null), delivers nothing. Returns the bytes delivered.
// When sound is given it tells whether the packet is whole: its blocks deliver its count in
// full, inside the packet, and the block that completes the count ends the packet. A count the
// blocks cannot give, blocks left over, or fields that run past the packet are damage.
uint32_t DecodeAudioPacket(AudioDecoder* decoder, const uint8_t* packet, uint32_t length,
                           AudioPcmSink sink, void* context, bool* sound = nullptr);

}  // namespace vexa
