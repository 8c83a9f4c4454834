// An output written beside its final place and moved there only when complete, so that a failed
// or interrupted run leaves neither a partial file nor an empty one behind.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vexa {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~OutputFile();

  // Creates the temporary file beside path, or takes standard output for "-". False with the
  // system's reason.
  bool Open(const std::string& path, std::string* error);
  FILE* file() const { return file_; }
  bool IsStandardOutput() const { return file_ == stdout; }
  // The temporary file's name, for writers that open files by name (empty for "-").
  const std::string& temporaryPath() const { return temporary_; }
  // Flushes and closes the file and moves it into place; false with the reason.
  bool Commit(std::string* error);

 private:
  std::string path_, temporary_;
  FILE* file_ = nullptr;
};

// True when both names are one existing file (same device and inode); "-" stands for the given
// standard stream.
bool SameFile(const std::string& a, int aStandardFd, const std::string& b, int bStandardFd);

// Empty, or the message that refuses an output that is one of the inputs or another output
// (say, "out.y4m: the output is the input file"). Inputs' "-" is standard input, outputs'
// standard output. Call it before any output is opened.
std::string CheckOutputPaths(const std::vector<std::string>& inputs,
                             const std::vector<std::string>& outputs);

}  // namespace vexa
