/*
 * Ties a source's lock callbacks to the lock of its client on the reading thread, so that holding
 * it keeps that client from being run meanwhile.
 */
#include "input/input_service.h"

namespace vexa {

namespace {

void WaitReadingLock(InputService* service) {
  LockClient(&service->client);
}
bool TryReadingLock(InputService* service) {
  return TryLockClient(&service->client);
}
void ReleaseReadingLock(InputService* service) {
  UnlockClient(&service->client);
}

}  // namespace

void InstallInputLocks(InputService* service) {
  service->lockWait = WaitReadingLock;
  service->lockTry = TryReadingLock;
  service->lockRelease = ReleaseReadingLock;
  service->yield = YieldProcessor;
}

}  // namespace vexa
