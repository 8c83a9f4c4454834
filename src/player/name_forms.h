// What a name on the command line opens: a file, a video inside this program's own file
// (":OFFSET"), or a video inside another file ("FILE|OFFSET").
#pragma once

#include <cstdint>
#include <string>

namespace vexa {

struct MovieSource {
  enum class Kind { kFile, kSelf, kInsideFile } kind;
  std::string path;     // the file to open ("" for kSelf)
  uint64_t offset = 0;  // where the video starts in it
};

// A plain name without an extension (no "." after its last ":" or "\") gets ".vxa", unless no
// such file exists and the name as given is a file.
MovieSource ResolveName(const std::string& name);

}  // namespace vexa
