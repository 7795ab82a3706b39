#include "OpenTransport/Provider.h"

#include <cerrno>
#include <cstring>
#include <map>

namespace OTInternal {

OSStatus Provider::installNotifier(OTNotifyUPP proc, void* context) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mClosed) {
        return kOTBadReferenceErr;
    }
    mNotifier = proc;
    mContext = context;
    return kOTNoError;
}

void Provider::removeNotifier() {
    std::unique_lock<std::mutex> lock(mMutex);
    mNotifier = nullptr;
    mContext = nullptr;
    mPending.clear();
    // A notifier running on another thread finishes before the caller may free its context.
    mIdle.wait(lock, [this] { return !mRunning || mRunningOn == std::this_thread::get_id(); });
}

void Provider::setSynchronous(bool synchronous) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSynchronous = synchronous;
    if (synchronous) {
        mPending.clear();
    }
}

bool Provider::isSynchronous() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSynchronous;
}

bool Provider::enterNotifier() {
    std::unique_lock<std::mutex> lock(mMutex);
    auto self = std::this_thread::get_id();
    mIdle.wait(lock, [&] {
        bool runningElsewhere = mRunning && mRunningOn != self;
        bool enteredElsewhere = mEnterDepth > 0 && mEnteredBy != self;
        return !runningElsewhere && !enteredElsewhere;
    });
    if (mEnterDepth++ == 0) {
        mEnteredBy = self;
    }
    return true;
}

void Provider::leaveNotifier() {
    // A notifier run from here may close the provider; it stays alive until the lock is gone.
    ProviderPtr keep = shared_from_this();
    std::unique_lock<std::mutex> lock(mMutex);
    if (mEnterDepth == 0) {
        return;
    }
    if (--mEnterDepth == 0) {
        mEnteredBy = std::thread::id();
        mIdle.notify_all();
        if (!mRunning && !mPending.empty()) {
            drainLocked(lock);
        }
    }
}

void Provider::raise(OTEventCode code, OTResult result, void* cookie) {
    ProviderPtr keep = shared_from_this();
    std::unique_lock<std::mutex> lock(mMutex);
    if (mNotifier == nullptr || mSynchronous || mClosed) {
        return;
    }
    mPending.push_back(Event{code, result, cookie});
    if (mRunning || mEnterDepth > 0) {
        // Runs when the running notifier or the bracket (on any thread) is done.
        return;
    }
    drainLocked(lock);
}

void Provider::drainLocked(std::unique_lock<std::mutex>& lock) {
    mRunning = true;
    mRunningOn = std::this_thread::get_id();
    while (!mPending.empty() && mNotifier != nullptr && !mClosed && !mSynchronous &&
           (mEnterDepth == 0 || mEnteredBy == mRunningOn)) {
        Event event = mPending.front();
        mPending.pop_front();
        OTNotifyUPP proc = mNotifier;
        void* context = mContext;
        lock.unlock();
        proc(context, event.code, event.result, event.cookie);
        lock.lock();
    }
    mRunning = false;
    mRunningOn = std::thread::id();
    mIdle.notify_all();
}

void Provider::markClosed() {
    std::unique_lock<std::mutex> lock(mMutex);
    mClosed = true;
    mPending.clear();
    mIdle.wait(lock, [this] { return !mRunning || mRunningOn == std::this_thread::get_id(); });
}

bool Provider::isClosed() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mClosed;
}

OSStatus Provider::bind(TBind*, TBind*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::unbind() {
    return kOTNotSupportedErr;
}
OTResult Provider::look() {
    return 0;
}
OTResult Provider::countDataBytes(OTByteCount* count) {
    if (count != nullptr) {
        *count = 0;
    }
    return kOTNoDataErr;
}
OTResult Provider::endpointState() {
    return T_UNINIT;
}
OSStatus Provider::optionManagement(TOptMgmt*, TOptMgmt*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::protAddress(TBind*, TBind*) {
    return kOTNotSupportedErr;
}
SInt32 Provider::ioctl(UInt32, void*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::sndUData(TUnitData*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::rcvUData(TUnitData*, OTFlags*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::rcvUDErr(TUDErr*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::connect(TCall*, TCall*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::rcvConnect(TCall*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::listen(TCall*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::accept(Provider*, TCall*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::sndDisconnect(TCall*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::rcvDisconnect(TDiscon*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::sndOrderlyDisconnect() {
    return kOTNotSupportedErr;
}
OSStatus Provider::rcvOrderlyDisconnect() {
    return kOTNotSupportedErr;
}
OTResult Provider::snd(void*, OTByteCount, OTFlags) {
    return kOTNotSupportedErr;
}
OTResult Provider::rcv(void*, OTByteCount, OTFlags*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::stringToAddress(char*, InetHostInfo*) {
    return kOTNotSupportedErr;
}
OSStatus Provider::addressToName(InetHost, char*) {
    return kOTNotSupportedErr;
}

namespace {
// Never destroyed: a detached lookup thread may still take it while the process exits.
std::mutex& gRegistryMutex = *new std::mutex;
std::map<ProviderRef, ProviderPtr>& registry() {
    static auto* map = new std::map<ProviderRef, ProviderPtr>;
    return *map;
}
} // namespace

ProviderRef Register(ProviderPtr provider) {
    auto ref = reinterpret_cast<ProviderRef>(provider.get());
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    registry()[ref] = std::move(provider);
    return ref;
}

ProviderPtr Lookup(ProviderRef ref) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto found = registry().find(ref);
    return found == registry().end() ? nullptr : found->second;
}

ProviderPtr Unregister(ProviderRef ref) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto found = registry().find(ref);
    if (found == registry().end()) {
        return nullptr;
    }
    ProviderPtr provider = std::move(found->second);
    registry().erase(found);
    return provider;
}

OSStatus CopyOut(TNetbuf* buffer, const void* bytes, OTByteCount length) {
    if (buffer == nullptr || buffer->maxlen == 0) {
        return kOTNoError;
    }
    if (length > buffer->maxlen || buffer->buf == nullptr) {
        buffer->len = 0;
        return kOTBufferOverflowErr;
    }
    std::memcpy(buffer->buf, bytes, length);
    buffer->len = length;
    return kOTNoError;
}

bool ReadInet(const TNetbuf& buffer, InetAddress* out) {
    if (buffer.buf == nullptr || buffer.len < sizeof(UInt16) + sizeof(UInt16) + sizeof(UInt32)) {
        return false;
    }
    InetAddress address{};
    std::memcpy(&address, buffer.buf,
                buffer.len < sizeof(InetAddress) ? buffer.len : sizeof(InetAddress));
    if ((address.fAddressType & 0x0FFF) != AF_INET_OT) {
        return false;
    }
    *out = address;
    return true;
}

OTResult FromErrno(int error) {
    switch (error) {
    case EAGAIN:
        return kOTFlowErr;
    case ENOMEM:
    case ENOBUFS:
        return kOTOutOfMemoryErr;
    case EADDRINUSE:
        return kOTAddressBusyErr;
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
        return kOTBadAddressErr;
    case ECONNREFUSED:
        return kECONNREFUSEDErr;
    case ETIMEDOUT:
        return kETIMEDOUTErr;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return kEHOSTUNREACHErr;
    case EBADF:
        return kOTBadReferenceErr;
    case EMSGSIZE:
        return kOTBadDataErr;
    case EACCES:
    case EPERM:
        return kOTAccessErr;
    default:
        return kOTSysErrorErr;
    }
}

} // namespace OTInternal
