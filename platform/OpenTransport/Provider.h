#pragma once
// The provider object behind every reference, and the notifier machinery they share: one
// notifier per provider, run by whichever thread raises an event unless another thread is
// inside the provider's notifier bracket or already running its notifier, in which case the
// event waits and runs when that thread is done. Internal to the transport.

#include "OpenTransport/OpenTransportProviders.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace OTInternal {

class Provider : public std::enable_shared_from_this<Provider> {
public:
    virtual ~Provider() = default;

    // Notifier and modes.
    OSStatus installNotifier(OTNotifyUPP proc, void* context);
    void removeNotifier();
    void setSynchronous(bool synchronous);
    bool isSynchronous();
    bool enterNotifier();
    void leaveNotifier();
    // Raises an event: runs the notifier now or later, or drops it when there is no notifier
    // or the provider is synchronous or closed.
    void raise(OTEventCode code, OTResult result, void* cookie = nullptr);
    // Marks the provider closed and waits until no other thread runs its notifier.
    void markClosed();
    bool isClosed();

    // Operations; the defaults answer kOTNotSupportedErr.
    virtual OSStatus bind(TBind* request, TBind* returned);
    virtual OSStatus unbind();
    virtual OTResult look();
    virtual OTResult countDataBytes(OTByteCount* count);
    virtual OTResult endpointState();
    virtual OSStatus optionManagement(TOptMgmt* request, TOptMgmt* returned);
    virtual OSStatus protAddress(TBind* boundAddr, TBind* peerAddr);
    virtual SInt32 ioctl(UInt32 command, void* data);
    virtual OSStatus sndUData(TUnitData* data);
    virtual OSStatus rcvUData(TUnitData* data, OTFlags* flags);
    virtual OSStatus rcvUDErr(TUDErr* error);
    virtual OSStatus connect(TCall* sndCall, TCall* rcvCall);
    virtual OSStatus rcvConnect(TCall* call);
    virtual OSStatus listen(TCall* call);
    virtual OSStatus accept(Provider* worker, TCall* call);
    virtual OSStatus sndDisconnect(TCall* call);
    virtual OSStatus rcvDisconnect(TDiscon* discon);
    virtual OSStatus sndOrderlyDisconnect();
    virtual OSStatus rcvOrderlyDisconnect();
    virtual OTResult snd(void* buffer, OTByteCount bytes, OTFlags flags);
    virtual OTResult rcv(void* buffer, OTByteCount bytes, OTFlags* flags);
    virtual OSStatus stringToAddress(char* name, InetHostInfo* hostInfo);
    virtual OSStatus addressToName(InetHost host, char* name);
    // Called once by the close call, after markClosed.
    virtual void release() {}
    // Readiness reported by the notifier thread (epoll event bits).
    virtual void onReady(std::uint32_t events) { (void)events; }
    // Takes over a connected socket (accept onto this provider); false when not a stream.
    virtual bool adoptConnection(int fd) {
        (void)fd;
        return false;
    }

private:
    struct Event {
        OTEventCode code;
        OTResult result;
        void* cookie;
    };
    void drainLocked(std::unique_lock<std::mutex>& lock);

    std::mutex mMutex;
    std::condition_variable mIdle;
    OTNotifyUPP mNotifier = nullptr;
    void* mContext = nullptr;
    bool mSynchronous = true;
    bool mClosed = false;
    std::thread::id mEnteredBy;
    int mEnterDepth = 0;
    std::thread::id mRunningOn;
    bool mRunning = false;
    std::deque<Event> mPending;
};

using ProviderPtr = std::shared_ptr<Provider>;

// The registry of open providers: references are checked against it, so a closed or foreign
// reference answers kOTBadReferenceErr instead of reaching freed memory.
ProviderRef Register(ProviderPtr provider);
ProviderPtr Lookup(ProviderRef ref);
ProviderPtr Unregister(ProviderRef ref);

// Fills a counted buffer from bytes, refusing what does not fit.
OSStatus CopyOut(TNetbuf* buffer, const void* bytes, OTByteCount length);
// Reads an InetAddress from a counted buffer; false when it holds none.
bool ReadInet(const TNetbuf& buffer, InetAddress* out);
// Maps an errno value to a transport result.
OTResult FromErrno(int error);

} // namespace OTInternal
