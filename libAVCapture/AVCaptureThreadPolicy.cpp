#include "AVCaptureThreadPolicy.h"

#include "AVCaptureStatus.h"
#include "core/stddebug.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int SetPolicy(int policy, int priority) {
    sched_param param{};
    if (policy != SCHED_OTHER) {
        param.sched_priority =
            std::clamp(priority, sched_get_priority_min(policy), sched_get_priority_max(policy));
    }
    return pthread_setschedparam(pthread_self(), policy, &param);
}

bool Refused(int status) {
    return status == EPERM || status == EACCES;
}

// The kernel's scheduling attributes (sched_setattr has no C library wrapper here).
struct DeadlineAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime; // nanoseconds of computation in each period
    std::uint64_t deadline;
    std::uint64_t period;
};

#ifndef SCHED_DEADLINE
#define SCHED_DEADLINE 6
#endif
constexpr std::uint64_t kResetOnFork = 0x01; // threads made by the owner start normal

// A frame every period at most, with half of it for the work: the kernel throttles the thread
// once the budget is spent, so a busy loop on it can never take a processor for itself.
constexpr std::uint64_t kFramePeriodNs = 50000000;
constexpr std::uint64_t kFrameComputationNs = 25000000;
constexpr std::uint64_t kFrameConstraintNs = 50000000;

int SetDeadlinePolicy() {
    DeadlineAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_DEADLINE;
    attributes.flags = kResetOnFork;
    attributes.runtime = kFrameComputationNs;
    attributes.deadline = kFrameConstraintNs;
    attributes.period = kFramePeriodNs;
    if (syscall(SYS_sched_setattr, 0, &attributes, 0) == 0)
        return 0;
    return errno;
}

} // namespace

OSStatus SetRoundRobinThreadPolicy() {
    int status = SetPolicy(SCHED_RR, 63);
    if (status != 0 && !Refused(status)) {
        DEBUG_THROW(kAVCaptureDebugFile,
                    "--> thread_policy() failed setting POLICY_RR with priority 63", status);
    }
    return status;
}

OSStatus SetStandardThreadPolicy() {
    int status = SetPolicy(SCHED_OTHER, 0);
    if (status != 0) {
        DEBUG_TRACE(kAVCaptureDebugFile, "--> thread_policy_set() failed restoring standard policy",
                    status);
    }
    return status;
}

OSStatus SetTimeConstraintThreadPolicy() {
    const int status = SetDeadlinePolicy();
    if (status == 0)
        return 0;
    // Without the budgeted policy the thread runs under the normal one, never under a
    // real-time policy without a budget (it may come here from the round-robin one).
    SetPolicy(SCHED_OTHER, 0);
    if (!Refused(status) && status != EBUSY) {
        DEBUG_TRACE(kAVCaptureDebugFile,
                    "--> thread_policy_set() failed setting THREAD_TIME_CONSTRAINT_POLICY", status);
    }
    return status;
}
