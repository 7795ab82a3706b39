#include "Foundation/Thread.h"

#include "Foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Foundation {

Thread::Thread(std::function<void()> body, Options options)
    : thread_([body = std::move(body), options = std::move(options)] {
          if (!options.name.empty()) {
              setCurrentName(options.name);
          }
          setCurrentPriority(options.priority, options.realTime);
          body();
      }) {}

Thread::~Thread() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Thread::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

bool Thread::setCurrentPriority(double priority, bool realTime) {
    priority = std::clamp(std::isfinite(priority) ? priority : 0.5, 0.0, 1.0);
    if (realTime) {
        int low = sched_get_priority_min(SCHED_RR);
        int high = sched_get_priority_max(SCHED_RR);
        sched_param param{};
        param.sched_priority = low + int(std::lround(priority * double(high - low)));
        return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    }
    // Normal policy: 0.5 is the usual nice 0; lower requests are nicer, up to +10. Raising
    // above 0 needs a privilege most users lack, and a refusal leaves the thread as it is.
    int nice = int(std::lround((0.5 - priority) * 20.0));
    nice = std::clamp(nice, -10, 10);
    auto tid = id_t(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, tid, nice) == 0;
}

void Thread::setCurrentName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

bool Thread::currentIsRealTime() {
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
           (policy == SCHED_RR || policy == SCHED_FIFO);
}

bool Thread::isMainThread() {
    return RunLoop::isMainThread();
}

} // namespace Foundation
