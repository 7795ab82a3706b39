#include "OpenTransport/FakeEndpoint.h"

#include "OpenTransport/NotifierThread.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace OTInternal {

namespace {

std::mutex gFakeMutex;
bool gUseFakes = false;
OTTesting::FakeScript gScript;
std::atomic<UInt16> gNextPort{40000};
constexpr InetHost kLoopback = 0x7F000001;

struct Arrival {
    InetAddress from;
    std::vector<std::uint8_t> bytes;
};

class FakeProvider final : public Provider, public OTTesting::FakeEndpoint {
public:
    FakeProvider(bool stream, const OTTesting::FakeScript& script)
        : mStream(stream), mScript(script) {}

    std::vector<OTTesting::FakeSent> sent() override {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSent;
    }
    void goData() override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mFlow = false;
            mScript.flowAfterSends = -1;
        }
        raise(T_GODATA, kOTNoError);
        NoteActivity();
    }
    void deliver(const std::vector<std::uint8_t>& bytes, InetAddress from) override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mArrivals.push_back(Arrival{from, bytes});
        }
        raise(T_DATA, kOTNoError);
        NoteActivity();
    }
    void loseProvider() override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mLost = true;
        }
        raise(kOTProviderIsClosed, kOTNoError);
        NoteActivity();
    }
    void setScript(const OTTesting::FakeScript& script) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mScript = script;
    }

    OSStatus bind(TBind* request, TBind* returned) override {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLost) {
            return kOTBadReferenceErr;
        }
        InetAddress wanted{};
        OTInitInetAddress(&wanted, 0, 0);
        if (request != nullptr && request->addr.len != 0) {
            ReadInet(request->addr, &wanted);
        }
        OTInitInetAddress(&mLocal, wanted.fPort != 0 ? wanted.fPort : gNextPort++, kLoopback);
        if (returned != nullptr) {
            CopyOut(&returned->addr, &mLocal, sizeof mLocal);
        }
        mState = T_IDLE;
        return kOTNoError;
    }
    OSStatus unbind() override {
        std::lock_guard<std::mutex> lock(mMutex);
        mState = T_UNBND;
        return mLost ? kOTBadReferenceErr : kOTNoError;
    }
    OTResult look() override {
        std::lock_guard<std::mutex> lock(mMutex);
        return mArrivals.empty() ? 0 : T_DATA;
    }
    OTResult countDataBytes(OTByteCount* count) override {
        std::lock_guard<std::mutex> lock(mMutex);
        OTByteCount bytes = mArrivals.empty() ? 0 : OTByteCount(mArrivals.front().bytes.size());
        if (count != nullptr) {
            *count = bytes;
        }
        return bytes > 0 ? kOTNoError : kOTNoDataErr;
    }
    OTResult endpointState() override {
        std::lock_guard<std::mutex> lock(mMutex);
        return OTResult(mState);
    }
    OSStatus optionManagement(TOptMgmt*, TOptMgmt*) override {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLost ? kOTBadReferenceErr : kOTNoError;
    }
    OSStatus sndUData(TUnitData* data) override {
        InetAddress to{};
        if (data == nullptr || !ReadInet(data->addr, &to)) {
            return kOTBadAddressErr;
        }
        OTResult result = write(to, data->udata.buf, data->udata.len);
        return result < 0 ? result : kOTNoError;
    }
    OTResult snd(void* buffer, OTByteCount bytes, OTFlags) override {
        InetAddress none{};
        return write(none, static_cast<const UInt8*>(buffer), bytes);
    }
    OSStatus rcvUData(TUnitData* data, OTFlags* flags) override {
        if (flags != nullptr) {
            *flags = 0;
        }
        Arrival arrival;
        if (!take(&arrival, data != nullptr ? data->udata.maxlen : 0)) {
            return mLost ? kOTBadReferenceErr : kOTNoDataErr;
        }
        std::memcpy(data->udata.buf, arrival.bytes.data(), arrival.bytes.size());
        data->udata.len = OTByteCount(arrival.bytes.size());
        CopyOut(&data->addr, &arrival.from, sizeof arrival.from);
        return kOTNoError;
    }
    OTResult rcv(void* buffer, OTByteCount bytes, OTFlags* flags) override {
        if (flags != nullptr) {
            *flags = 0;
        }
        Arrival arrival;
        if (!take(&arrival, bytes)) {
            return mLost ? kOTBadReferenceErr : kOTNoDataErr;
        }
        std::memcpy(buffer, arrival.bytes.data(), arrival.bytes.size());
        return OTResult(arrival.bytes.size());
    }
    OSStatus connect(TCall*, TCall*) override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mStream || mState != T_IDLE) {
                return kOTOutStateErr;
            }
            mState = T_OUTCON;
        }
        raise(T_CONNECT, kOTNoError);
        return kOTNoDataErr;
    }
    OSStatus rcvConnect(TCall*) override {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mState != T_OUTCON) {
            return kOTOutStateErr;
        }
        mState = T_DATAXFER;
        return kOTNoError;
    }
    OSStatus sndDisconnect(TCall*) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mState = T_IDLE;
        return kOTNoError;
    }
    OSStatus sndOrderlyDisconnect() override {
        std::lock_guard<std::mutex> lock(mMutex);
        mState = T_IDLE;
        return kOTNoError;
    }
    SInt32 ioctl(UInt32, void*) override { return kOTNoError; }

private:
    // Applies the script to one send: the accepted byte count or a result.
    OTResult write(const InetAddress& to, const UInt8* bytes, OTByteCount count) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLost) {
            return kOTBadReferenceErr;
        }
        if (mFlow || (mScript.flowAfterSends >= 0 && mSends >= mScript.flowAfterSends)) {
            mFlow = true;
            return kOTFlowErr;
        }
        OTByteCount accepted = count;
        if (mSends == mScript.partialSendIndex && mScript.partialBytes < count) {
            accepted = mScript.partialBytes;
            mFlow = true;
        }
        ++mSends;
        mSent.push_back(
            OTTesting::FakeSent{to, std::vector<std::uint8_t>(bytes, bytes + accepted)});
        return OTResult(accepted);
    }
    bool take(Arrival* arrival, OTByteCount room) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mArrivals.empty()) {
            return false;
        }
        Arrival& front = mArrivals.front();
        if (front.bytes.size() <= room) {
            *arrival = std::move(front);
            mArrivals.pop_front();
        } else {
            arrival->from = front.from;
            arrival->bytes.assign(front.bytes.begin(), front.bytes.begin() + room);
            if (mStream) {
                front.bytes.erase(front.bytes.begin(), front.bytes.begin() + room);
            } else {
                mArrivals.pop_front();
            }
        }
        return true;
    }

    const bool mStream;
    std::mutex mMutex;
    OTTesting::FakeScript mScript;
    OTXTIStates mState = T_UNBND;
    InetAddress mLocal{};
    bool mFlow = false;
    bool mLost = false;
    int mSends = 0;
    std::vector<OTTesting::FakeSent> mSent;
    std::deque<Arrival> mArrivals;
};

} // namespace

ProviderPtr MakeFakeEndpointIfWanted(bool stream) {
    std::lock_guard<std::mutex> lock(gFakeMutex);
    if (!gUseFakes) {
        return nullptr;
    }
    return std::make_shared<FakeProvider>(stream, gScript);
}

} // namespace OTInternal

namespace OTTesting {

void UseFakeEndpoints(bool on, const FakeScript& script) {
    std::lock_guard<std::mutex> lock(OTInternal::gFakeMutex);
    OTInternal::gUseFakes = on;
    OTInternal::gScript = script;
}

FakeEndpoint* FakeOf(EndpointRef ref) {
    OTInternal::ProviderPtr provider = OTInternal::Lookup(ref);
    return dynamic_cast<FakeEndpoint*>(provider.get());
}

} // namespace OTTesting
