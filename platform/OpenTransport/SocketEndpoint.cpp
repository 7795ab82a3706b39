#include "OpenTransport/SocketEndpoint.h"

#include "OpenTransport/NotifierThread.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace OTInternal {

namespace {

// Makes the coming close of a stream socket abortive: the peer sees a reset. Where the system
// refuses, the close stays an orderly one, which the peer sees as the end it also is.
void ResetOnClose(int fd) {
    linger hard{1, 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

constexpr int kListenBacklog = 8;
constexpr std::size_t kMaxWaitingConnections = 16;

sockaddr_in ToSockaddr(const InetAddress& address) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(address.fPort);
    socketAddress.sin_addr.s_addr = htonl(address.fHost);
    return socketAddress;
}

InetAddress FromSockaddr(const sockaddr_in& socketAddress) {
    InetAddress address{};
    OTInitInetAddress(&address, ntohs(socketAddress.sin_port),
                      ntohl(socketAddress.sin_addr.s_addr));
    return address;
}

struct WaitingConnection {
    OTSequence sequence;
    int fd;
    InetAddress peer;
    bool announced; // handed out by OTListen
};

class SocketEndpoint final : public Provider {
public:
    explicit SocketEndpoint(bool stream) : mStream(stream) {}
    ~SocketEndpoint() override { closeAll(); }

    OSStatus bind(TBind* request, TBind* returned) override;
    OSStatus unbind() override;
    OTResult look() override;
    OTResult countDataBytes(OTByteCount* count) override;
    OTResult endpointState() override;
    OSStatus optionManagement(TOptMgmt* request, TOptMgmt* returned) override;
    OSStatus protAddress(TBind* boundAddr, TBind* peerAddr) override;
    SInt32 ioctl(UInt32 command, void* data) override;
    OSStatus sndUData(TUnitData* data) override;
    OSStatus rcvUData(TUnitData* data, OTFlags* flags) override;
    OSStatus rcvUDErr(TUDErr* error) override;
    OSStatus connect(TCall* sndCall, TCall* rcvCall) override;
    OSStatus rcvConnect(TCall* call) override;
    OSStatus listen(TCall* call) override;
    OSStatus accept(Provider* worker, TCall* call) override;
    OSStatus sndDisconnect(TCall* call) override;
    OSStatus rcvDisconnect(TDiscon* discon) override;
    OSStatus sndOrderlyDisconnect() override;
    OSStatus rcvOrderlyDisconnect() override;
    OTResult snd(void* buffer, OTByteCount bytes, OTFlags flags) override;
    OTResult rcv(void* buffer, OTByteCount bytes, OTFlags* flags) override;
    void release() override { closeAll(); }
    void onReady(std::uint32_t events) override;
    bool adoptConnection(int fd) override;

private:
    ProviderRef self() { return reinterpret_cast<ProviderRef>(this); }
    bool ensureSocket();
    void closeSocket(bool abortive);
    void closeAll();
    int pendingBytes();
    // Sets the peer-released mark and says whether T_ORDREL is now due.
    bool notePeerReleasedLocked();
    OSStatus applyOption(TOption* option, OTFlags flags);

    const bool mStream;
    std::mutex mMutex;
    int mFd = -1;
    OTXTIStates mState = T_UNBND;
    bool mFlow = false;
    bool mListening = false;
    bool mConnecting = false;
    bool mConnectDone = false;
    bool mDisconnectPending = false;
    OTReason mDisconnectReason = 0;
    bool mPeerClosed = false;
    bool mOrdrelRaised = false;
    bool mOrdrelTaken = false;
    bool mReportErrors = false;
    OTSequence mNextSequence = 1;
    std::deque<WaitingConnection> mWaiting;
};

bool SocketEndpoint::ensureSocket() {
    if (mFd >= 0) {
        return true;
    }
    mFd = socket(AF_INET, (mStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mFd < 0) {
        return false;
    }
    if (mStream) {
        int one = 1;
        // Without it a listener started again soon fails its bind, which reports the error.
        (void)setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (!Watch(mFd, self())) {
        ::close(mFd);
        mFd = -1;
        return false;
    }
    return true;
}

void SocketEndpoint::closeSocket(bool abortive) {
    if (mFd < 0) {
        return;
    }
    if (abortive && mStream) {
        ResetOnClose(mFd);
    }
    Unwatch(mFd);
    ::close(mFd);
    mFd = -1;
}

void SocketEndpoint::closeAll() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& waiting : mWaiting) {
        ::close(waiting.fd);
    }
    mWaiting.clear();
    closeSocket(false);
    mState = T_UNBND;
}

int SocketEndpoint::pendingBytes() {
    int count = 0;
    if (mFd < 0 || ::ioctl(mFd, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

OSStatus SocketEndpoint::bind(TBind* request, TBind* returned) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mState != T_UNBND) {
        return kOTOutStateErr;
    }
    if (!ensureSocket()) {
        return FromErrno(errno);
    }
    InetAddress wanted{};
    OTInitInetAddress(&wanted, 0, 0);
    if (request != nullptr && request->addr.len != 0 && !ReadInet(request->addr, &wanted)) {
        return kOTBadAddressErr;
    }
    sockaddr_in socketAddress = ToSockaddr(wanted);
    if (::bind(mFd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0) {
        OTResult result = FromErrno(errno);
        closeSocket(false);
        return result;
    }
    mListening = mStream && request != nullptr && request->qlen > 0;
    if (mListening && ::listen(mFd, kListenBacklog) != 0) {
        OTResult result = FromErrno(errno);
        closeSocket(false);
        return result;
    }
    socklen_t length = sizeof socketAddress;
    getsockname(mFd, reinterpret_cast<sockaddr*>(&socketAddress), &length);
    InetAddress bound = FromSockaddr(socketAddress);
    if (returned != nullptr) {
        CopyOut(&returned->addr, &bound, sizeof bound);
        returned->qlen = mListening ? request->qlen : 0;
    }
    mState = T_IDLE;
    mFlow = mConnecting = mConnectDone = mDisconnectPending = false;
    mPeerClosed = mOrdrelRaised = mOrdrelTaken = false;
    return kOTNoError;
}

OSStatus SocketEndpoint::unbind() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mState == T_UNBND) {
        return kOTOutStateErr;
    }
    for (auto& waiting : mWaiting) {
        ::close(waiting.fd);
    }
    mWaiting.clear();
    closeSocket(false);
    mListening = false;
    mState = T_UNBND;
    return kOTNoError;
}

OTResult SocketEndpoint::look() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mDisconnectPending) {
        return T_DISCONNECT;
    }
    for (auto& waiting : mWaiting) {
        if (!waiting.announced) {
            return T_LISTEN;
        }
    }
    if (mConnectDone && mState == T_OUTCON) {
        return T_CONNECT;
    }
    if (pendingBytes() > 0) {
        return T_DATA;
    }
    if (mPeerClosed && !mOrdrelTaken) {
        return T_ORDREL;
    }
    return 0;
}

OTResult SocketEndpoint::countDataBytes(OTByteCount* count) {
    std::lock_guard<std::mutex> lock(mMutex);
    int bytes = pendingBytes();
    if (count != nullptr) {
        *count = OTByteCount(bytes);
    }
    return bytes > 0 ? kOTNoError : kOTNoDataErr;
}

OTResult SocketEndpoint::endpointState() {
    std::lock_guard<std::mutex> lock(mMutex);
    return OTResult(mState);
}

OSStatus SocketEndpoint::applyOption(TOption* option, OTFlags flags) {
    int level = 0;
    int name = 0;
    if (option->level == INET_IP && option->name == IP_TTL_OT) {
        level = IPPROTO_IP;
        name = IP_TTL;
    } else if (option->level == INET_IP && option->name == IP_REUSEADDR_OT) {
        level = SOL_SOCKET;
        name = SO_REUSEADDR;
    } else if (option->level == INET_UDP && option->name == UDP_RX_ICMP && !mStream) {
        level = IPPROTO_IP;
        name = IP_RECVERR;
    } else {
        option->status = T_FAILURE;
        return kOTBadOptionErr;
    }
    UInt32 valueBytes = option->len > 16 ? option->len - 16 : 0;
    auto* value = reinterpret_cast<UInt8*>(option->value);
    if (valueBytes != 1 && valueBytes != 4) {
        option->status = T_FAILURE;
        return kOTBadOptionErr;
    }
    if ((flags & T_CURRENT) != 0) {
        int current = 0;
        socklen_t length = sizeof current;
        if (getsockopt(mFd, level, name, &current, &length) != 0) {
            option->status = T_FAILURE;
            return FromErrno(errno);
        }
        if (valueBytes == 1) {
            value[0] = UInt8(current);
        } else {
            UInt32 word = UInt32(current);
            std::memcpy(value, &word, 4);
        }
    } else if ((flags & T_NEGOTIATE) != 0) {
        int wanted = 0;
        if (valueBytes == 1) {
            wanted = value[0];
        } else {
            UInt32 word = 0;
            std::memcpy(&word, value, 4);
            wanted = int(word);
        }
        if (setsockopt(mFd, level, name, &wanted, sizeof wanted) != 0) {
            option->status = T_FAILURE;
            return FromErrno(errno);
        }
        if (name == IP_RECVERR) {
            mReportErrors = wanted != 0;
        }
    } else {
        option->status = T_FAILURE;
        return kOTBadFlagErr;
    }
    option->status = T_SUCCESS;
    return kOTNoError;
}

OSStatus SocketEndpoint::optionManagement(TOptMgmt* request, TOptMgmt* returned) {
    if (request == nullptr || request->opt.buf == nullptr || request->opt.len < 16) {
        return kOTBadOptionErr;
    }
    OSStatus result = kOTNoError;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!ensureSocket()) {
            return FromErrno(errno);
        }
        // Options lie one after another, each padded to 4 bytes; every length is checked against
        // what the buffer holds.
        UInt32 offset = 0;
        while (offset + 16 <= request->opt.len && result == kOTNoError) {
            auto* option = reinterpret_cast<TOption*>(request->opt.buf + offset);
            if (option->len < 16 || option->len > request->opt.len - offset) {
                result = kOTBadOptionErr;
                break;
            }
            result = applyOption(option, request->flags);
            offset += (option->len + 3) & ~3u;
        }
        if (returned != nullptr && returned->opt.buf != nullptr) {
            CopyOut(&returned->opt, request->opt.buf, request->opt.len);
            returned->flags = request->flags;
        }
    }
    raise(T_OPTMGMTCOMPLETE, result);
    return result;
}

OSStatus SocketEndpoint::protAddress(TBind* boundAddr, TBind* peerAddr) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFd < 0) {
            return kOTOutStateErr;
        }
        sockaddr_in socketAddress{};
        socklen_t length = sizeof socketAddress;
        if (boundAddr != nullptr &&
            getsockname(mFd, reinterpret_cast<sockaddr*>(&socketAddress), &length) == 0) {
            InetAddress address = FromSockaddr(socketAddress);
            CopyOut(&boundAddr->addr, &address, sizeof address);
        }
        length = sizeof socketAddress;
        if (peerAddr != nullptr &&
            getpeername(mFd, reinterpret_cast<sockaddr*>(&socketAddress), &length) == 0) {
            InetAddress address = FromSockaddr(socketAddress);
            CopyOut(&peerAddr->addr, &address, sizeof address);
        }
    }
    raise(T_GETPROTADDRCOMPLETE, kOTNoError, boundAddr);
    return kOTNoError;
}

SInt32 SocketEndpoint::ioctl(UInt32 command, void*) {
    // Flushing drops nothing the peer could still need on a socket; it is accepted as done.
    return command == I_FLUSH ? kOTNoError : kOTNotSupportedErr;
}

OSStatus SocketEndpoint::sndUData(TUnitData* data) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStream || mState != T_IDLE || mFd < 0) {
        return kOTOutStateErr;
    }
    InetAddress to{};
    if (data == nullptr || !ReadInet(data->addr, &to)) {
        return kOTBadAddressErr;
    }
    sockaddr_in socketAddress = ToSockaddr(to);
    ssize_t sent = sendto(mFd, data->udata.buf, data->udata.len, MSG_NOSIGNAL,
                          reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress);
    if (sent < 0) {
        OTResult result = FromErrno(errno);
        if (result == kOTFlowErr) {
            mFlow = true;
        }
        return result;
    }
    return kOTNoError;
}

OSStatus SocketEndpoint::rcvUData(TUnitData* data, OTFlags* flags) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (flags != nullptr) {
        *flags = 0;
    }
    if (mStream || mFd < 0) {
        return kOTOutStateErr;
    }
    if (data == nullptr) {
        return kOTBadDataErr;
    }
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got = recvfrom(mFd, data->udata.buf, data->udata.maxlen, MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) {
        return errno == EAGAIN ? kOTNoDataErr : FromErrno(errno);
    }
    if (OTByteCount(got) > data->udata.maxlen) {
        // The rest of an oversized datagram is gone; what fits is delivered.
        got = ssize_t(data->udata.maxlen);
    }
    data->udata.len = OTByteCount(got);
    InetAddress source = FromSockaddr(from);
    CopyOut(&data->addr, &source, sizeof source);
    data->opt.len = 0;
    return kOTNoError;
}

OSStatus SocketEndpoint::rcvUDErr(TUDErr* error) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStream || mFd < 0) {
        return kOTOutStateErr;
    }
    sockaddr_in offender{};
    char control[512];
    char payload[1];
    iovec io{payload, sizeof payload};
    msghdr message{};
    message.msg_name = &offender;
    message.msg_namelen = sizeof offender;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(mFd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
        return kOTNoUDErrErr;
    }
    SInt32 code = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
            sock_extended_err report{};
            std::memcpy(&report, CMSG_DATA(c), sizeof report);
            code = SInt32(report.ee_errno);
        }
    }
    if (error != nullptr) {
        InetAddress address = FromSockaddr(offender);
        CopyOut(&error->addr, &address, sizeof address);
        error->opt.len = 0;
        error->error = code;
    }
    return kOTNoError;
}

OSStatus SocketEndpoint::connect(TCall* sndCall, TCall*) {
    bool connectedAtOnce = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mStream || mState != T_IDLE || mListening || mFd < 0) {
            return kOTOutStateErr;
        }
        InetAddress to{};
        if (sndCall == nullptr || !ReadInet(sndCall->addr, &to)) {
            return kOTBadAddressErr;
        }
        sockaddr_in socketAddress = ToSockaddr(to);
        int result =
            ::connect(mFd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress);
        if (result != 0 && errno != EINPROGRESS) {
            return FromErrno(errno);
        }
        mState = T_OUTCON;
        mConnecting = result != 0;
        mConnectDone = result == 0;
        connectedAtOnce = result == 0;
    }
    if (connectedAtOnce) {
        raise(T_CONNECT, kOTNoError);
    }
    return kOTNoDataErr;
}

OSStatus SocketEndpoint::rcvConnect(TCall* call) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mDisconnectPending) {
        return kOTLookErr;
    }
    if (mState != T_OUTCON || !mConnectDone) {
        return mState == T_OUTCON ? kOTNoDataErr : kOTOutStateErr;
    }
    mState = T_DATAXFER;
    if (call != nullptr) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        getpeername(mFd, reinterpret_cast<sockaddr*>(&peer), &length);
        InetAddress address = FromSockaddr(peer);
        CopyOut(&call->addr, &address, sizeof address);
    }
    return kOTNoError;
}

OSStatus SocketEndpoint::listen(TCall* call) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mListening) {
        return kOTOutStateErr;
    }
    for (auto& waiting : mWaiting) {
        if (!waiting.announced) {
            waiting.announced = true;
            if (call != nullptr) {
                CopyOut(&call->addr, &waiting.peer, sizeof waiting.peer);
                call->sequence = waiting.sequence;
                call->opt.len = 0;
                call->udata.len = 0;
            }
            return kOTNoError;
        }
    }
    return kOTNoDataErr;
}

OSStatus SocketEndpoint::accept(Provider* worker, TCall* call) {
    if (worker == nullptr || call == nullptr) {
        return kOTBadReferenceErr;
    }
    int fd = -1;
    bool moreWaiting = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = std::find_if(mWaiting.begin(), mWaiting.end(), [&](const auto& waiting) {
            return waiting.sequence == call->sequence;
        });
        if (found == mWaiting.end()) {
            return kOTBadSequenceErr;
        }
        fd = found->fd;
        mWaiting.erase(found);
        moreWaiting = !mWaiting.empty();
        if (worker == this) {
            // Accepting onto the listener itself: it stops listening and carries the connection.
            for (auto& waiting : mWaiting) {
                ResetOnClose(waiting.fd);
                ::close(waiting.fd);
            }
            mWaiting.clear();
            moreWaiting = false;
            closeSocket(false);
            mListening = false;
        }
    }
    if (!worker->adoptConnection(fd)) {
        ::close(fd);
        return kOTOutStateErr;
    }
    worker->raise(T_PASSCON, kOTNoError);
    if (worker != this) {
        raise(T_ACCEPTCOMPLETE, kOTNoError);
        if (moreWaiting) {
            raise(T_LISTEN, kOTNoError);
        }
    }
    return kOTNoError;
}

bool SocketEndpoint::adoptConnection(int fd) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mStream) {
        return false;
    }
    closeSocket(false);
    mFd = fd;
    mState = T_DATAXFER;
    mFlow = mConnecting = mConnectDone = mDisconnectPending = false;
    mPeerClosed = mOrdrelRaised = mOrdrelTaken = false;
    if (!Watch(mFd, self())) {
        mFd = -1;
        mState = T_UNBND;
        return false;
    }
    return true;
}

OSStatus SocketEndpoint::sndDisconnect(TCall* call) {
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mListening) {
            // Refusing a waiting connection: the caller sees a reset.
            OTSequence sequence = call != nullptr ? call->sequence : 0;
            auto found = std::find_if(mWaiting.begin(), mWaiting.end(), [&](const auto& waiting) {
                return waiting.sequence == sequence;
            });
            if (found == mWaiting.end()) {
                return kOTBadSequenceErr;
            }
            ResetOnClose(found->fd);
            ::close(found->fd);
            mWaiting.erase(found);
            return kOTNoError;
        }
        if (mState < T_OUTCON || mFd < 0) {
            return kOTOutStateErr;
        }
        closeSocket(true);
        mState = T_IDLE;
        mConnecting = mConnectDone = mDisconnectPending = false;
        complete = true;
    }
    if (complete) {
        raise(T_DISCONNECTCOMPLETE, kOTNoError);
    }
    return kOTNoError;
}

OSStatus SocketEndpoint::rcvDisconnect(TDiscon* discon) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mDisconnectPending) {
        return kOTNoDisconnectErr;
    }
    mDisconnectPending = false;
    closeSocket(false);
    mState = T_IDLE;
    if (discon != nullptr) {
        discon->udata.len = 0;
        discon->reason = mDisconnectReason;
        discon->sequence = 0;
    }
    return kOTNoError;
}

OSStatus SocketEndpoint::sndOrderlyDisconnect() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFd < 0 || (mState != T_DATAXFER && mState != T_INREL)) {
        return kOTOutStateErr;
    }
    shutdown(mFd, SHUT_WR);
    mState = mState == T_DATAXFER ? T_OUTREL : T_IDLE;
    return kOTNoError;
}

OSStatus SocketEndpoint::rcvOrderlyDisconnect() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPeerClosed || mOrdrelTaken) {
        return kOTNoReleaseErr;
    }
    mOrdrelTaken = true;
    if (mState == T_DATAXFER) {
        mState = T_INREL;
    } else if (mState == T_OUTREL) {
        mState = T_IDLE;
    }
    return kOTNoError;
}

bool SocketEndpoint::notePeerReleasedLocked() {
    mPeerClosed = true;
    if (mOrdrelRaised) {
        return false;
    }
    mOrdrelRaised = true;
    return true;
}

OTResult SocketEndpoint::snd(void* buffer, OTByteCount bytes, OTFlags) {
    bool lost = false;
    OTResult result = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mStream || mFd < 0 || (mState != T_DATAXFER && mState != T_INREL)) {
            return kOTOutStateErr;
        }
        if (mDisconnectPending) {
            return kOTLookErr;
        }
        ssize_t sent = send(mFd, buffer, bytes, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EPIPE || errno == ECONNRESET) {
                mDisconnectPending = true;
                mDisconnectReason = errno;
                lost = true;
                result = kOTLookErr;
            } else {
                result = FromErrno(errno);
                if (result == kOTFlowErr) {
                    mFlow = true;
                }
            }
        } else {
            if (OTByteCount(sent) < bytes) {
                mFlow = true;
            }
            result = OTResult(sent);
        }
    }
    if (lost) {
        raise(T_DISCONNECT, kOTNoError);
    }
    return result;
}

OTResult SocketEndpoint::rcv(void* buffer, OTByteCount bytes, OTFlags* flags) {
    bool ordrelDue = false;
    OTResult result = 0;
    if (flags != nullptr) {
        *flags = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mStream || mFd < 0 || (mState != T_DATAXFER && mState != T_OUTREL)) {
            return kOTOutStateErr;
        }
        if (mDisconnectPending) {
            return kOTLookErr;
        }
        ssize_t got = recv(mFd, buffer, bytes, 0);
        if (got > 0) {
            result = OTResult(got);
        } else if (got == 0 || errno == EAGAIN) {
            if (got == 0 || mPeerClosed) {
                ordrelDue = notePeerReleasedLocked();
            }
            result = kOTNoDataErr;
        } else {
            result = FromErrno(errno);
        }
    }
    if (ordrelDue) {
        raise(T_ORDREL, kOTNoError);
    }
    return result;
}

void SocketEndpoint::onReady(std::uint32_t events) {
    std::vector<OTEventCode> raised;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFd < 0) {
            return;
        }
        if (!mStream) {
            if ((events & EPOLLERR) != 0) {
                if (mReportErrors) {
                    raised.push_back(T_UDERR);
                } else {
                    int ignored = 0;
                    socklen_t length = sizeof ignored;
                    getsockopt(mFd, SOL_SOCKET, SO_ERROR, &ignored, &length);
                }
            }
            if ((events & EPOLLIN) != 0) {
                raised.push_back(T_DATA);
            }
        } else if (mListening) {
            while (mWaiting.size() < kMaxWaitingConnections) {
                sockaddr_in peer{};
                socklen_t length = sizeof peer;
                int fd = accept4(mFd, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    break;
                }
                mWaiting.push_back(
                    WaitingConnection{mNextSequence++, fd, FromSockaddr(peer), false});
                raised.push_back(T_LISTEN);
            }
        } else {
            int error = 0;
            socklen_t length = sizeof error;
            if ((events & (EPOLLERR | EPOLLHUP | EPOLLOUT)) != 0) {
                getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
            if (mConnecting && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0) {
                mConnecting = false;
                if (error == 0) {
                    mConnectDone = true;
                    raised.push_back(T_CONNECT);
                } else {
                    mDisconnectPending = true;
                    mDisconnectReason = error;
                    raised.push_back(T_DISCONNECT);
                }
            } else if (error != 0 && !mDisconnectPending && mState >= T_OUTCON) {
                mDisconnectPending = true;
                mDisconnectReason = error;
                raised.push_back(T_DISCONNECT);
            } else if (mState >= T_DATAXFER && !mDisconnectPending) {
                if ((events & EPOLLIN) != 0 && pendingBytes() > 0) {
                    raised.push_back(T_DATA);
                }
                if ((events & (EPOLLRDHUP | EPOLLHUP)) != 0) {
                    mPeerClosed = true;
                    if (pendingBytes() == 0 && notePeerReleasedLocked()) {
                        raised.push_back(T_ORDREL);
                    }
                }
            }
        }
        if ((events & EPOLLOUT) != 0 && mFlow) {
            mFlow = false;
            raised.push_back(T_GODATA);
        }
    }
    for (OTEventCode code : raised) {
        raise(code, kOTNoError);
    }
}

} // namespace

ProviderPtr MakeSocketEndpoint(bool stream) {
    return std::make_shared<SocketEndpoint>(stream);
}

} // namespace OTInternal
