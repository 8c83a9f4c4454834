#include "convert/cycle_counter.h"

#include <csetjmp>
#include <csignal>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace vexa {

namespace {

int cycleCounterState = 0;

#if defined(__x86_64__) || defined(__i386__)
sigjmp_buf probeJump;

void OnProbeFault(int) {
  siglongjmp(probeJump, 1);
}
#endif

}  // namespace

int CycleCounterState() {
  return cycleCounterState;
}

void ProbeCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  // The system may forbid the instruction (it then raises a fault); catch that instead of dying.
  struct sigaction guard = {};
  guard.sa_handler = OnProbeFault;
  sigemptyset(&guard.sa_mask);
  struct sigaction oldSegv = {}, oldIll = {};
  sigaction(SIGSEGV, &guard, &oldSegv);
  sigaction(SIGILL, &guard, &oldIll);
  if (sigsetjmp(probeJump, 1) == 0) {
    volatile uint64_t reading = __rdtsc();
    (void)reading;
    cycleCounterState = 1;
  } else {
    cycleCounterState = -1;
  }
  sigaction(SIGSEGV, &oldSegv, nullptr);
  sigaction(SIGILL, &oldIll, nullptr);
#else
  cycleCounterState = -1;
#endif
}

uint32_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<uint32_t>(__rdtsc());
#else
  return 0;
#endif
}

}  // namespace vexa
