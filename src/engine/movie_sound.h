// The sound of a movie: its tracks opened on the chosen driver, each frame's audio packets decoded
// into the track rings, the rings fed to the drivers, switching on and off, and the recovery when
// a device ran dry. Every ring access and driver call but the last Close is made under the
// movie's sound lock.
#pragma once

#include <cstdint>

#include "format/movie_file.h"

namespace vexa {

struct Movie;

// Opens a device, a ring and a decoder for every track of playedTracks; tracks that cannot be
// opened leave the list. Counts the rings in memoryUsed. The first track's clockFactor is 1.0
// whether or not a track opens.
void OpenSoundTracks(Movie* movie);
// Decodes the packets of the played tracks (packets: one per file track) into their rings.
// False when one of them is damaged (see DecodeAudioPacket).
bool DecodeFrameAudio(Movie* movie, const TrackPacket* packets);
// Moves ring data into the drivers; does nothing while another thread holds the sound lock.
void FeedSound(Movie* movie);
// Switches every track's output; returns 1 when at least one reports on. A track that goes off
// while the sound runs gets its ring primed with the silence a restart plays first.
int SetSoundOn(Movie* movie, uint32_t on);
// Switches the sound off and on again for a restart at frame 1. The rings start empty, as at
// open: the first frame brings the sound that lies ahead of the pictures again, and silence in
// front of it would put the sound behind them.
void RestartSoundFromTheStart(Movie* movie);
// Clears the drivers' underrun reports; one outside frame 1 and the end phase counts a sound
// skip and restarts the sound and the frame clock after refilling the input.
void CheckSoundUnderrun(Movie* movie);
// Calls every played track's Pause under the sound lock.
void PauseSoundTracks(Movie* movie, uint32_t paused);
// Calls every played track's SetVolume under the sound lock, in the driver's own scale.
void SetSoundVolume(Movie* movie, uint32_t volume);
// Closes every played track's driver, decoder and ring; for a movie no thread serves any more.
void CloseSoundTracks(Movie* movie);

}  // namespace vexa
