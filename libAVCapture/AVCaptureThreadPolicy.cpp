#include "AVCaptureThreadPolicy.h"

#include "core/stddebug.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>

namespace {

constexpr const char* kFile = "libAVCapture/AVCapture";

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

} // namespace

OSStatus SetRoundRobinThreadPolicy() {
    int status = SetPolicy(SCHED_RR, 63);
    if (status != 0 && !Refused(status)) {
        DEBUG_THROW(kFile, "--> thread_policy() failed setting POLICY_RR with priority 63", status);
    }
    return status;
}

OSStatus SetStandardThreadPolicy() {
    int status = SetPolicy(SCHED_OTHER, 0);
    if (status != 0) {
        DEBUG_TRACE(kFile, "--> thread_policy_set() failed restoring standard policy", status);
    }
    return status;
}

OSStatus SetTimeConstraintThreadPolicy() {
    int status = SetPolicy(SCHED_FIFO, 70);
    if (status != 0 && !Refused(status)) {
        DEBUG_TRACE(kFile, "--> thread_policy_set() failed setting THREAD_TIME_CONSTRAINT_POLICY",
                    status);
    }
    return status;
}
