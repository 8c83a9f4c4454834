// S: the picture on screen written as a PNG file at the video's own size, into the pictures
// folder, under a name that no file has yet.
#pragma once

#include <cstdint>
#include <string>

#include "engine/movie.h"

namespace vexa {

// $XDG_PICTURES_DIR when set; else the pictures folder that the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, by default under ~/.config) names, when it exists; else ""
// for the current folder.
std::string PicturesFolder();

// The name of a screenshot of frame of the video at path: its file name without the extension
// and the frame number, "clip-000123.png"; attempts after the first add "-1", "-2"... Only the
// path's last part is used, so no video name leads the file into another folder.
std::string ScreenshotName(const std::string& videoPath, uint32_t frame, uint32_t attempt);

// Writes the movie's current picture (the frame last decoded, as shown before any scaling) into
// folder: RGBA when the alpha plane is decoded, else RGB. True with the name written, false with
// the reason.
bool WriteScreenshot(const Movie& movie, const std::string& videoPath, const std::string& folder,
                     std::string* written, std::string* error);

// The player's S: the screenshot of the video of the list name (a name form of the command
// line) into the pictures folder; returns the notice that says what came of it.
std::string TakeScreenshot(const Movie& movie, const std::string& listName);

}  // namespace vexa
