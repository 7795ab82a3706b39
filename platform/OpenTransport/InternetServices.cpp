#include "OpenTransport/InternetServices.h"

#include "OpenTransport/NotifierThread.h"
#include "OpenTransport/OTTesting.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <thread>

namespace OTInternal {

namespace {

// Never destroyed: a detached lookup thread may still take it while the process exits.
std::mutex& gLookupMutex = *new std::mutex;
OTTesting::NameLookup gLookup;

// Dotted addresses never reach the system's resolver.
bool ParseDotted(const std::string& name, InetHost* host) {
    in_addr parsed{};
    if (inet_pton(AF_INET, name.c_str(), &parsed) != 1) {
        return false;
    }
    *host = ntohl(parsed.s_addr);
    return true;
}

int SystemLookup(const std::string& name, InetHost* hosts) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) {
        return 0;
    }
    int count = 0;
    for (addrinfo* entry = found; entry != nullptr && count < int(kMaxHostAddrs);
         entry = entry->ai_next) {
        InetHost host = ntohl(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
        bool seen = false;
        for (int i = 0; i < count; ++i) {
            seen = seen || hosts[i] == host;
        }
        if (!seen) {
            hosts[count++] = host;
        }
    }
    freeaddrinfo(found);
    return count;
}

int Lookup(const std::string& name, InetHost* hosts) {
    if (ParseDotted(name, hosts)) {
        return 1;
    }
    OTTesting::NameLookup lookup;
    {
        std::lock_guard<std::mutex> lock(gLookupMutex);
        lookup = gLookup;
    }
    int count = lookup ? lookup(name, hosts) : SystemLookup(name, hosts);
    return count < 0 ? 0 : (count > int(kMaxHostAddrs) ? int(kMaxHostAddrs) : count);
}

class InternetServices final : public Provider {
public:
    OSStatus stringToAddress(char* name, InetHostInfo* hostInfo) override {
        if (name == nullptr || hostInfo == nullptr) {
            return kOTBadNameErr;
        }
        std::string question(name, strnlen(name, kMaxHostNameLen));
        auto self = std::static_pointer_cast<InternetServices>(shared_from_this());
        std::thread([self, question, hostInfo] {
            InetHostInfo answer{};
            int count = Lookup(question, answer.addrs);
            std::memcpy(answer.name, question.data(), question.size());
            self->deliver(
                T_DNRSTRINGTOADDRCOMPLETE, count > 0 ? kOTNoError : kOTBadNameErr,
                [&] { *hostInfo = answer; }, hostInfo);
        }).detach();
        return kOTNoError;
    }

    OSStatus addressToName(InetHost host, char* name) override {
        if (name == nullptr) {
            return kOTBadNameErr;
        }
        auto self = std::static_pointer_cast<InternetServices>(shared_from_this());
        std::thread([self, host, name] {
            char answer[kMaxHostNameLen + 1] = {};
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(host);
            int failed = getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, answer,
                                     sizeof answer, nullptr, 0, NI_NAMEREQD);
            self->deliver(
                T_DNRADDRTONAMECOMPLETE, failed == 0 ? kOTNoError : kOTBadNameErr,
                [&] { std::memcpy(name, answer, sizeof answer); }, name);
        }).detach();
        return kOTNoError;
    }

    void release() override {
        std::lock_guard<std::mutex> lock(mAnswerMutex);
        mOpen = false;
    }

private:
    // Writes the answer and raises the completion, unless the provider was closed meanwhile:
    // then the caller's buffers may be gone and the late answer is dropped.
    template <typename Write>
    void deliver(OTEventCode code, OTResult result, Write write, void* cookie) {
        {
            std::lock_guard<std::mutex> lock(mAnswerMutex);
            if (!mOpen || isClosed()) {
                return;
            }
            write();
        }
        raise(code, result, cookie);
        NoteActivity();
    }

    std::mutex mAnswerMutex;
    bool mOpen = true;
};

} // namespace

ProviderPtr MakeInternetServices() {
    return std::make_shared<InternetServices>();
}

} // namespace OTInternal

namespace OTTesting {

void SetNameLookup(NameLookup lookup) {
    std::lock_guard<std::mutex> lock(OTInternal::gLookupMutex);
    OTInternal::gLookup = std::move(lookup);
}

} // namespace OTTesting
