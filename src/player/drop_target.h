// Files dropped on the player's window: the videos among them join the list of names to play,
// right after the one playing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

// The list name (a name form of the command line) that opens exactly path; empty when no
// name form carries it.
std::string NameForPath(const std::string& path);

// Puts the paths that hold a Vexa video, in the order given, into names at next; the notice
// names the others, or is empty. Returns how many went in.
size_t QueueDroppedFiles(const std::vector<std::string>& paths, std::vector<std::string>* names,
                         size_t next, std::string* notice);

// Reads and releases a drop (kWmDropFiles' wParam); its videos are queued unless the list is
// over. True when a video went in.
bool TakeDrop(uintptr_t drop, bool listOpen, std::vector<std::string>* names, size_t next,
              std::string* notice);

}  // namespace vexa
