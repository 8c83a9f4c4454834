/*
 * Makes a file's bytes available as one block, mapped when it is a regular file and collected in
 * stream_ when standard input is something else, such as a pipe. mapping_ is set only in the first
 * case, which tells the destructor whether to unmap.
 */
#include "tools/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexa::tools {

MappedFile::~MappedFile() {
  if (mapping_ != nullptr) munmap(mapping_, size_);
}

bool MappedFile::Open(const std::string& path, std::string* error) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("Error opening file (") + std::strerror(errno) + ").";
    return false;
  }
  struct stat status {};
  const bool statted = fstat(fd, &status) == 0;
  if (standardInput && statted && !S_ISREG(status.st_mode)) return ReadStream(fd, error);
  if (!statted || !S_ISREG(status.st_mode)) {
    if (!standardInput) close(fd);
    *error = "Error opening file (not a regular file).";
    return false;
  }
  // Standard input may stand anywhere in its file; the mapping starts at the beginning, so a
  // redirected file is read whole.
  size_ = static_cast<size_t>(status.st_size);
  // mmap refuses a length of zero, so an empty file succeeds with null data and size 0.
  if (size_ > 0) {
    void* mapping = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) {
      if (!standardInput) close(fd);
      *error = std::string("Error reading file (") + std::strerror(errno) + ").";
      size_ = 0;
      return false;
    }
    mapping_ = mapping;
    data_ = static_cast<const uint8_t*>(mapping);
  }
  // The mapping outlives its descriptor. Standard input was not opened here and stays open.
  if (!standardInput) close(fd);
  return true;
}

bool MappedFile::ReadStream(int fd, std::string* error) {
  uint8_t block[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof(block));
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data came; try again.
      if (errno == EINTR) continue;
      *error = std::string("Error reading file (") + std::strerror(errno) + ").";
      return false;
    }
    stream_.insert(stream_.end(), block, block + n);
  }
  // Taken only after the loop, because growing the vector can move its bytes.
  data_ = stream_.data();
  size_ = stream_.size();
  return true;
}

}  // namespace vexa::tools
