// vexa run: the engine's cycle without a window, on the simulated clock here.
#include <gtest/gtest.h>

#include "support/engine_movies.h"
#include "support/run_program.h"

namespace vexa::testing {
namespace {

TEST(RunCommand, PlaysAndPrintsTheSummary) {
  const TempFile file(BuildEngineMovie({.frames = 20, .padding = 1500, .sound = true}));
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  };
  // The same 20-frame movie serves each case: --loop 3 plays it three times and gives 60 frames.
  // --preload leaves the input memory at 0, while a buffer of 16384 bytes shows up in it
  // unchanged. Lines are searched one by one, so their order in the output is not checked.
  const Case cases[] = {
      {{},
       {"Video: 32 x 32 at 10.0 frames/sec\nTotal frames: 20\n", "Total frames played: 20\n",
        "Frame rate played: 10.0 frames/sec\n", "Blitting style: None\n",
        "Video mode: 0 x 0 at 0 bits\n"}},
      {{"--fast"}, {"Frame rate played: As fast as possible\n", "Total frames played: 20\n"}},
      {{"--loop", "3", "--never-skip"}, {"Total frames played: 60\n", "Skipped blits: 0\n"}},
      {{"--track-id", "0", "--preload"}, {"Total input memory: 0\n", "Total frames played: 20\n"}},
      {{"--no-read-thread", "--buffer", "16384", "--read-speed", "200000"},
       {"Total input memory: 16384\n", "Total frames played: 20\n"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"run", file.path(), "--summary"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult r = RunVexa(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : c.lines) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    }
  }
}

TEST(RunCommand, WithoutSummaryPrintsNothing) {
  const TempFile file(BuildEngineMovie({.frames = 5}));
  const ProgramResult r = RunVexa({"run", file.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(RunCommand, Errors) {
  const ProgramResult missing = RunVexa({"run", "/nonexistent.vxa"});
  EXPECT_EQ(missing.exitCode, 1);
  // The whole text is compared, including the system's wording for the failed open.
  EXPECT_EQ(missing.err,
            "vexa run: /nonexistent.vxa: Error opening file (No such file or directory).\n");
  // A track asked for by identifier that the file lacks is a mistake, not silence.
  const TempFile file(BuildEngineMovie({.frames = 5, .sound = true}));
  // The case with --track-id 0 above succeeds on a movie that also has sound, so the identifier
  // here has to be another one.
  const ProgramResult noTrack = RunVexa({"run", file.path(), "--track-id", "4"});
  EXPECT_EQ(noTrack.exitCode, 1);
  EXPECT_EQ(noTrack.err, std::string("vexa run: ") + file.path() + ": no sound track has id 4\n");
  // The first list names its type so that the element type can be deduced; the others are
  // converted to it. a.vxa is not created here, so exit code 2 and not 1 shows that the arguments
  // are checked before the file is opened.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"run"},
                                                    {"run", "a.vxa", "--loop"},
                                                    {"run", "a.vxa", "--loop", "x"},
                                                    {"run", "a.vxa", "--what"}}) {
    EXPECT_EQ(RunVexa(arguments).exitCode, 2) << arguments.back();
  }
}

}  // namespace
}  // namespace vexa::testing
