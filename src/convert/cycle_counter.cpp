/*
 * Finds out whether the processor's time-stamp counter can be read, and reads it for timing.
 * ProbeCycleCounter has to run first: until then the state is 0, which the converters treat like
 * an unusable counter. The probe reads the counter under a fault guard that differs by platform,
 * then takes the guard away and leaves 1 or -1.
 */
#include "convert/cycle_counter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csetjmp>
#include <csignal>
#endif

namespace vexa {

namespace {

int cycleCounterState = 0;

#if (defined(__x86_64__) || defined(__i386__)) && defined(_WIN32)
// Changed by the exception handler during the probe; volatile makes the check afterwards read it
// again.
volatile bool probeFaulted = false;

// A fault on the counter's instruction (0F 31) steps over it and is noted.
LONG CALLBACK OnProbeFault(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  const auto* at = static_cast<const uint8_t*>(exception->ExceptionRecord->ExceptionAddress);
  if ((code != EXCEPTION_PRIV_INSTRUCTION && code != EXCEPTION_ILLEGAL_INSTRUCTION) ||
      at[0] != 0x0F || at[1] != 0x31) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  probeFaulted = true;
#ifdef __x86_64__
  // The instruction is two bytes long; without this step it would run and fault again.
  exception->ContextRecord->Rip += 2;
#else
  exception->ContextRecord->Eip += 2;
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}
#elif defined(__x86_64__) || defined(__i386__)
sigjmp_buf probeJump;

// Returning would repeat the faulting instruction, so control jumps back to sigsetjmp, which then
// returns 1.
void OnProbeFault(int) {
  siglongjmp(probeJump, 1);
}
#endif

}  // namespace

int CycleCounterState() {
  return cycleCounterState;
}

void ProbeCycleCounter() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(_WIN32)
  void* guard = AddVectoredExceptionHandler(1, OnProbeFault);
  probeFaulted = false;
  volatile uint64_t reading = __rdtsc();
  (void)reading;
  cycleCounterState = probeFaulted ? -1 : 1;
  if (guard != nullptr) RemoveVectoredExceptionHandler(guard);
#elif defined(__x86_64__) || defined(__i386__)
  // The system may forbid the instruction (it then raises a fault); catch that instead of dying.
  struct sigaction guard = {};
  guard.sa_handler = OnProbeFault;
  sigemptyset(&guard.sa_mask);
  struct sigaction oldSegv = {}, oldIll = {};
  sigaction(SIGSEGV, &guard, &oldSegv);
  sigaction(SIGILL, &guard, &oldIll);
  // The 1 saves the signal mask, so the caught signal does not stay blocked after the jump.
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
