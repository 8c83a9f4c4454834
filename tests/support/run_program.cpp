/*
 * Starts a program with a controlled environment, waits for it to end and returns its exit code
 * and both output streams. The output goes to temporary files rather than pipes, so a child that
 * prints a lot cannot block on a full pipe while this process waits.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vexa::testing {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  std::vector<std::string> env = {"VEXA_PLATFORM=sim"};
  // The inherited value is left out, so that the simulated platform is the default whatever the
  // caller's shell has set.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "VEXA_PLATFORM=", 14) != 0) env.emplace_back(*e);
  }
  // An entry given replaces the one of the same name, which getenv would find first.
  for (const std::string& entry : environment) {
    // The name keeps its '=', so that "A=1" replaces "A=0" but not "AB=0". Each entry must
    // therefore contain one.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(entry);
  }

  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // These pointers lead into the strings of env, which must not change from here until the spawn.
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  char outPath[] = "/tmp/vexa-test-out-XXXXXX";
  char errPath[] = "/tmp/vexa-test-err-XXXXXX";
  const int outFd = mkstemp(outPath), errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is empty, so a child that reads it sees the end at once instead of waiting on
  // the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);

  ProgramResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, or one that never started, leaves exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  // Read only after the wait, when the child has written everything.
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  unlink(outPath);
  unlink(errPath);
  return result;
}

}  // namespace vexa::testing
