#include "player/drop_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "format/movie_file.h"
#include "platform/file_open.h"
#include "platform/platform.h"
#include "player/name_forms.h"

namespace vexa {

namespace {

// A regular file that starts with a header the open takes. Whatever else may be wrong with it
// shows when it plays, as for a file named on the command line. Only a regular file is opened,
// so that a dropped pipe or device cannot hold up the window.
bool HoldsVideo(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const int file = platform::OpenFileForReading(path.c_str());
  if (file < 0) return false;
  uint8_t bytes[kMovieHeaderBytes];
  const bool read = ::read(file, bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
  close(file);
  if (!read) return false;
  MovieHeader header;
  ParseMovieHeader(bytes, &header);
  return CheckMovieHeader(header) == nullptr;
}

std::string FileName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string NameForPath(const std::string& path) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '/', '\\');
  // A plain name would gain ".vxa" without an extension; "|0" opens the file from its start
  // under its own name.
  for (const std::string& form : {name, name + "|0"}) {
    const MovieSource source = ResolveName(form);
    if (source.kind != MovieSource::Kind::kSelf && source.path == path && source.offset == 0) {
      return form;
    }
  }
  return "";
}

size_t QueueDroppedFiles(const std::vector<std::string>& paths, std::vector<std::string>* names,
                         size_t next, std::string* notice) {
  std::vector<std::string> videos;
  std::string refused[2];  // not videos; names no list name carries
  for (const std::string& path : paths) {
    const std::string name = NameForPath(path);
    const int reason = !HoldsVideo(path) ? 0 : name.empty() ? 1 : -1;
    if (reason < 0) {
      videos.push_back(name);
    } else {
      refused[reason] += (refused[reason].empty() ? "" : ", ") + FileName(path);
    }
  }
  names->insert(names->begin() + static_cast<ptrdiff_t>(std::min(next, names->size())),
                videos.begin(), videos.end());
  notice->clear();
  if (!refused[0].empty()) *notice = "Not a Vexa video: " + refused[0];
  if (!refused[1].empty()) {
    *notice += (notice->empty() ? "" : "; ") + std::string("Cannot play a file so named: ") + refused[1];
  }
  return videos.size();
}

bool TakeDrop(uintptr_t drop, bool listOpen, std::vector<std::string>* names, size_t next,
              std::string* notice) {
  platform::Shell& shell = *platform::GetPlatform().shell;
  notice->clear();
  const size_t added =
      listOpen ? QueueDroppedFiles(shell.DragQueryFiles(drop), names, next, notice) : 0;
  shell.DragFinish(drop);
  return added != 0;
}

}  // namespace vexa
