/*
 * Writes an output under a temporary name in the target's folder and renames it over the target
 * once it is complete. Open picks the real target, creates the temporary file and records its name
 * for the signal handler; Commit flushes, closes, renames and drops the record. Whatever was not
 * committed is removed by the destructor, or by the handler if a signal ends the process. Standard
 * output, devices and pipes are written directly. The path checks compare files by identity and
 * belong before the first Open.
 */
#include "media/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vexa {

namespace {

// Temporary files still being written, removed if a signal ends the process. Slots hold
// copies of the names so that the handler only reads memory that stays put.
constexpr size_t kSlots = 16;
constexpr size_t kNameBytes = 4096;
std::array<std::atomic<bool>, kSlots> gInUse;
char gNames[kSlots][kNameBytes];

void RemoveTemporaries(int signal) {
  for (size_t i = 0; i < kSlots; ++i) {
    if (gInUse[i].load()) unlink(gNames[i]);
  }
  // With the default action restored, raising the signal again ends the process by that same
  // signal, so its parent sees the true cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      struct sigaction current {};
      sigaction(signal, nullptr, &current);
      // A signal the caller ignores stays ignored.
      if (current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporaries;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
  });
}

void Register(const std::string& name) {
  // A name of up to 4095 characters fits with its terminator. A longer one, or one that finds no
  // free slot, is only missed by the signal handler; the destructor still removes that file.
  if (name.size() >= kNameBytes) return;
  InstallHandlers();
  for (size_t i = 0; i < kSlots; ++i) {
    if (!gInUse[i].load()) {
      std::memcpy(gNames[i], name.c_str(), name.size() + 1);
      // Set after the copy, so that the handler never reads a half-written name.
      gInUse[i].store(true);
      return;
    }
  }
}

void Unregister(const std::string& name) {
  for (size_t i = 0; i < kSlots; ++i) {
    if (gInUse[i].load() && name == gNames[i]) gInUse[i].store(false);
  }
}

// stat follows symbolic links, so a link and the file it names have the same identity.
bool Identity(const std::string& path, int standardFd, struct stat* status) {
  return path == "-" ? fstat(standardFd, status) == 0 : stat(path.c_str(), status) == 0;
}

}  // namespace

// After a failed Commit the temporary name is still set, so the file is removed here. Standard
// output is left open for the rest of the program.
OutputFile::~OutputFile() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    Unregister(temporary_);
  }
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  if (path == "-") {
    file_ = stdout;
    return true;
  }
  struct stat status {};
  mode_t mode = 0;
  if (stat(path.c_str(), &status) == 0) {
    // A device or a pipe is written as it is: there is nothing to replace.
    if (!S_ISREG(status.st_mode)) {
      // The temporary name stays empty, which tells Commit to close the file without renaming
      // anything.
      file_ = std::fopen(path.c_str(), "wb");
      if (file_ == nullptr) *error = std::strerror(errno);
      return file_ != nullptr;
    }
    mode = status.st_mode & 07777;
    // A link keeps pointing at the file it names, which is the one replaced.
    if (char* target = realpath(path.c_str(), nullptr)) {
      path_ = target;
      std::free(target);
    }
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // The temporary file shares the target's folder because a rename cannot cross file systems. For
  // "out/a.png" the pattern is "out/.a.png.XXXXXX", and mkstemp writes the final name over the
  // X's.
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  temporary_ = pattern;
  Register(temporary_);
  // mkstemp makes the file private; the output keeps the mode of the file it replaces, or gets
  // the one a new file would have.
  fchmod(fd, mode);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    *error = std::strerror(errno);
    // A failed fdopen leaves the descriptor open. The temporary file itself is left to the
    // destructor.
    close(fd);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (file_ == stdout) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    *error = std::string("cannot write to standard output (") + std::strerror(errno) + ")";
    return false;
  }
  bool ok = true;
  if (file_ != nullptr) {
    ok = std::fflush(file_) == 0 && !std::ferror(file_);
    // The close stands before ok in the condition so that it runs even after a failed flush. It
    // can also be the first to report a write error.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
  }
  if (temporary_.empty()) {
    if (!ok) *error = std::string("cannot write the output (") + std::strerror(errno) + ")";
    return ok;
  }
  if (!ok || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = std::string("cannot write the output (") + std::strerror(errno) + ")";
    return false;
  }
  // Dropped only after the rename: a signal in between merely unlinks a name that is already gone.
  Unregister(temporary_);
  temporary_.clear();
  return true;
}

// False when either file does not exist, so an output that is yet to be created matches nothing.
bool SameFile(const std::string& a, int aStandardFd, const std::string& b, int bStandardFd) {
  struct stat first {}, second {};
  return Identity(a, aStandardFd, &first) && Identity(b, bStandardFd, &second) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string CheckOutputPaths(const std::vector<std::string>& inputs,
                             const std::vector<std::string>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const std::string& input : inputs) {
      if (SameFile(outputs[i], STDOUT_FILENO, input, STDIN_FILENO)) {
        return outputs[i] + ": the output is the input file " + input;
      }
    }
    for (size_t j = 0; j < i; ++j) {
      // Comparing the names catches two outputs that do not exist yet. "-" may be repeated, but a
      // named output that standard output is redirected to is refused if "-" came earlier.
      if (outputs[i] != "-" && (outputs[i] == outputs[j] ||
                                SameFile(outputs[i], STDOUT_FILENO, outputs[j], STDOUT_FILENO))) {
        return outputs[i] + ": two outputs are the same file";
      }
    }
  }
  return {};
}

}  // namespace vexa
