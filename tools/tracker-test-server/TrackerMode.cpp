#include "TrackerMode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The word that opens every message of the tracker's protocol.
constexpr char kProtocolWord[] = "TOLVAK";

constexpr unsigned kServerHost = 0x7F000001;
constexpr unsigned kProbeHost = 0x7F000002;
constexpr std::size_t kMaxDatagram = 65536;
constexpr std::size_t kMaxRecords = 1000;
constexpr std::size_t kMaxEntries = 64;

using Entry = std::pair<std::string, std::string>; // key, value ("" without one)
using Message = std::vector<Entry>;

std::string TextOf(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

// "a.b.c.d:port" on loopback only; false for anything else.
bool LoopbackAddress(const std::string& text, sockaddr_in* out) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    *out = {};
    out->sin_family = AF_INET;
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &out->sin_addr) != 1) {
        return false;
    }
    out->sin_port = htons(std::uint16_t(std::atoi(text.c_str() + colon + 1)));
    return (ntohl(out->sin_addr.s_addr) >> 24) == 127;
}

// Splits a line into keys and values: KEY, KEY=bare, KEY="text" or KEY='text'.
Message Parse(const std::string& line) {
    Message message;
    std::size_t at = 0;
    while (at < line.size() && message.size() < kMaxEntries) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        std::size_t keyEnd = at;
        while (keyEnd < line.size() && line[keyEnd] != ' ' && line[keyEnd] != '=') {
            ++keyEnd;
        }
        if (keyEnd == at) {
            break;
        }
        std::string key = line.substr(at, keyEnd - at);
        std::string value;
        at = keyEnd;
        if (at < line.size() && line[at] == '=') {
            ++at;
            char quote = at < line.size() ? line[at] : ' ';
            if (quote == '"' || quote == '\'') {
                std::size_t end = line.find(quote, at + 1);
                end = end == std::string::npos ? line.size() : end;
                value = line.substr(at + 1, end - at - 1);
                at = end + 1;
            } else {
                std::size_t end = line.find(' ', at);
                end = end == std::string::npos ? line.size() : end;
                value = line.substr(at, end - at);
                at = end;
            }
        }
        for (char& c : key) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        message.emplace_back(key, value);
    }
    return message;
}

std::string Get(const Message& message, const std::string& key) {
    for (const auto& entry : message) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return {};
}

bool Has(const Message& message, const std::string& key) {
    for (const auto& entry : message) {
        if (entry.first == key) {
            return true;
        }
    }
    return false;
}

std::string Quote(const std::string& value) {
    return "\"" + value + "\"";
}

// " KEY" or " KEY=\"VALUE\"" for each entry the filter keeps.
template <typename Keep> std::string EntriesText(const Message& message, Keep keep) {
    std::string text;
    for (const auto& entry : message) {
        if (!keep(entry.first)) {
            continue;
        }
        text += " " + entry.first;
        if (!entry.second.empty()) {
            // In two steps: GCC 12 at -O3 falsely warns (-Wrestrict) on "=" + a temporary.
            text += '=';
            text += Quote(entry.second);
        }
    }
    return text;
}

std::string DollarKeys(const Message& message) {
    return EntriesText(message,
                       [](const std::string& key) { return !key.empty() && key[0] == '$'; });
}

std::string Masked(const std::string& line) {
    std::size_t at = line.find("$PASS=");
    if (at == std::string::npos) {
        return line;
    }
    std::size_t start = at + 6;
    std::size_t end = start;
    if (end < line.size() && (line[end] == '"' || line[end] == '\'')) {
        end = line.find(line[start], start + 1);
        end = end == std::string::npos ? line.size() : end + 1;
    } else {
        end = line.find(' ', start);
        end = end == std::string::npos ? line.size() : end;
    }
    return line.substr(0, start) + "***" + line.substr(end);
}

std::string Expand(const std::string& bytes) {
    if (bytes.size() > 5 && bytes.compare(0, 6, kProtocolWord) == 0) {
        return bytes;
    }
    std::string out(kMaxDatagram, '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size())) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

// The numbers of "a-b,c" (bounded to the records there are).
std::vector<std::size_t> Numbers(const std::string& ranges, std::size_t most) {
    std::vector<std::size_t> numbers;
    std::size_t at = 0;
    while (at < ranges.size()) {
        std::size_t end = ranges.find(',', at);
        end = end == std::string::npos ? ranges.size() : end;
        std::string part = ranges.substr(at, end - at);
        std::size_t dash = part.find('-');
        std::size_t a = std::strtoul(part.c_str(), nullptr, 10);
        std::size_t b =
            dash == std::string::npos ? a : std::strtoul(part.c_str() + dash + 1, nullptr, 10);
        for (std::size_t n = a; n <= b && n <= most && n > 0; ++n) {
            numbers.push_back(n);
        }
        at = end + 1;
    }
    return numbers;
}

class Tracker {
public:
    Tracker(const TrackerModeOptions& options, int udp, int probe)
        : mOptions(options), mUdp(udp), mProbe(probe) {}

    // One request from a client; the answers go back from the socket it came to.
    void request(const std::string& line, const sockaddr_in& from, int socket) {
        std::printf("GOT %s\n", Masked(line).c_str());
        std::fflush(stdout);
        ++mCount;
        if (mOptions.dropEvery > 0 && mCount % mOptions.dropEvery == 0) {
            return;
        }
        Message message = Parse(line);
        if (!message.empty() && message[0].first == kProtocolWord) {
            message.erase(message.begin());
        }
        if (message.empty()) {
            return;
        }
        std::vector<std::string> answers = answer(message, from);
        if (mOptions.delayMilliseconds > 0 && !answers.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(mOptions.delayMilliseconds));
        }
        bool twice = mOptions.duplicateEvery > 0 && mCount % mOptions.duplicateEvery == 0;
        for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
            for (const std::string& text : answers) {
                sendTo(socket, from, text);
            }
        }
    }

private:
    void sendTo(int socket, const sockaddr_in& to, const std::string& text) {
        sendto(socket, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }

    std::vector<std::string> answer(const Message& message, const sockaddr_in& from) {
        const std::string& command = message[0].first;
        const std::string& value = message[0].second;
        std::string cxid = Has(message, "CXID") ? " CXID=" + Quote(Get(message, "CXID")) : "";
        if (command == "HELLO") {
            if (!mOptions.password.empty() && Get(message, "$PASS") != mOptions.password) {
                return {"TOLVAK RESULT='Login refused' HELLO"};
            }
            return {"TOLVAK RESULT HELLO $HOSTID=" + std::to_string(++mHostIds) +
                    " $INSTANCE=fake1 $MOTD=Welcome $ADDRESS=" + Quote(TextOf(from)) +
                    " $PROBE=" + Quote("127.0.0.2:" + std::to_string(PortOfSocket(mProbe)))};
        }
        if (command == "PING") {
            return {"TOLVAK RESULT PING $INSTANCE=fake1"};
        }
        if (command == "GOODBYE" || command == "RESULT") {
            return {};
        }
        if (command == "VERSION") {
            return {"TOLVAK RESULT VERSION" + cxid + " $PRODUCT=" +
                    Quote(Get(message, "$PRODUCT")) + " $VERSION=" + Quote(mOptions.version)};
        }
        if (command == "INSERT") {
            if (mRecords.size() < kMaxRecords) {
                Message record = message;
                record.emplace_back("$UNIQUEID", std::to_string(mRecords.size() + 1));
                mRecords.push_back(record);
            }
            return {"TOLVAK RESULT INSERT" + cxid};
        }
        if (command == "SEARCH") {
            return search(message, cxid);
        }
        if (command == "LOOKUP") {
            return lookup(message, cxid);
        }
        if (command == "CANCEL" || command == "BLOCK" || command == "ALLOW") {
            return {"TOLVAK RESULT " + command + cxid};
        }
        if (command == "MESSAGE") {
            relay("TOLVAK MESSAGE CXID=" + Quote(std::to_string(++mRelays) + "/1") +
                      " $SENDER=" + Quote(TextOf(from)) + DollarKeys(message),
                  Get(message, "$TARGET"));
            return {"TOLVAK RESULT MESSAGE" + cxid};
        }
        if ((command == "MATCH" || command == "INVITE") && value == "REQUEST") {
            std::string method = command == "INVITE" ? " $METHOD=UDP" : "";
            relay("TOLVAK " + command + " $SENDER=" + Quote(Get(message, "$SENDER")) +
                      " $TARGET=" + Quote(Get(message, "$TARGET")) + method,
                  Get(message, "$TARGET"));
            return {"TOLVAK RESULT " + command + cxid};
        }
        if (command == "PROBE") {
            return probe(message, from, cxid);
        }
        const std::string echo = EntriesText(message, [](const std::string&) { return true; });
        return {"TOLVAK RESULT='Unexpected or invalid request'" + echo};
    }

    std::vector<std::string> search(const Message& message, const std::string& cxid) {
        std::string kind = Get(message, "$KIND");
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < mRecords.size(); ++i) {
            if (Get(mRecords[i], "$KIND") == kind) {
                found.push_back(i);
            }
        }
        std::size_t limit = Has(message, "LIMIT")
                                ? std::strtoul(Get(message, "LIMIT").c_str(), nullptr, 10)
                                : found.size();
        if (found.size() > limit) {
            found.resize(limit);
        }
        mResults[Get(message, "CXID").substr(0, Get(message, "CXID").find('/'))] = found;
        return {"TOLVAK RESULT SEARCH" + cxid + " $KIND=" + Quote(kind) +
                " COUNT=" + std::to_string(found.size())};
    }

    std::vector<std::string> lookup(const Message& message, const std::string& cxid) {
        std::string id = Get(message, "CXID").substr(0, Get(message, "CXID").find('/'));
        const std::vector<std::size_t>& found = mResults[id];
        std::string ranges =
            Has(message, "RECORDS") ? Get(message, "RECORDS") : Get(message, "RECORD");
        std::vector<std::string> answers;
        for (std::size_t n : Numbers(ranges, found.size())) {
            answers.push_back("TOLVAK RESULT LOOKUP" + cxid + " RECORD=" + std::to_string(n) +
                              DollarKeys(mRecords[found[n - 1]]));
        }
        return answers;
    }

    void relay(const std::string& text, const std::string& target) {
        sockaddr_in to{};
        if (LoopbackAddress(target, &to)) {
            sendTo(mUdp, to, text);
        }
    }

    // Plain probes are answered from the socket they reached (the probe address for SIMPLE).
    std::vector<std::string> probe(const Message& message, const sockaddr_in& from,
                                   const std::string& cxid) {
        std::string answer = "TOLVAK RESULT PROBE" + cxid + " $ADDRESS=" + Quote(TextOf(from));
        if (message[0].second == "TCP") {
            sockaddr_in back = from;
            back.sin_port = htons(std::uint16_t(std::atoi(Get(message, "$PORT").c_str())));
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd >= 0) {
                connect(fd, reinterpret_cast<sockaddr*>(&back), sizeof back);
                close(fd);
            }
            return {answer};
        }
        return {answer};
    }

    TrackerModeOptions mOptions;
    int mUdp;
    int mProbe;
    int mCount = 0;
    int mHostIds = 100;
    int mRelays = 0;
    std::vector<Message> mRecords;
    std::map<std::string, std::vector<std::size_t>> mResults;
};

void Serve(Tracker& tracker, int fd) {
    std::vector<char> datagram(kMaxDatagram);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got = recvfrom(fd, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) {
        return;
    }
    std::string text = Expand(std::string(datagram.data(), std::size_t(got)));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        end = end == std::string::npos ? text.size() : end;
        if (end > at) {
            tracker.request(text.substr(at, end - at), from, fd);
        }
        at = end + 1;
    }
}

} // namespace

int BoundSocketOn(int type, unsigned host) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0) {
        return -1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOfSocket(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool ParseTrackerOptions(int argc, char** argv, int first, TrackerModeOptions* options) {
    for (int i = first; i < argc; ++i) {
        std::string argument = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        std::string value = argv[++i];
        if (argument == "--version") {
            options->version = value;
        } else if (argument == "--password") {
            options->password = value;
        } else if (argument == "--limit-ms") {
            options->limitMilliseconds = std::atoi(value.c_str());
        } else if (argument == "--drop-every") {
            options->dropEvery = std::atoi(value.c_str());
        } else if (argument == "--duplicate-every") {
            options->duplicateEvery = std::atoi(value.c_str());
        } else if (argument == "--delay-ms") {
            options->delayMilliseconds = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    return options->limitMilliseconds > 0;
}

int RunTracker(const TrackerModeOptions& options) {
    int udp = BoundSocketOn(SOCK_DGRAM, kServerHost);
    int probe = BoundSocketOn(SOCK_DGRAM, kProbeHost);
    if (udp < 0 || probe < 0) {
        std::perror("tracker-test-server: socket");
        return 1;
    }
    std::printf("UDP %d\nPROBE %d\n", PortOfSocket(udp), PortOfSocket(probe));
    std::fflush(stdout);
    Tracker tracker(options, udp, probe);
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(options.limitMilliseconds);
    while (Clock::now() < deadline) {
        pollfd watched[2] = {{udp, POLLIN, 0}, {probe, POLLIN, 0}};
        if (poll(watched, 2, 50) <= 0) {
            continue;
        }
        for (const pollfd& w : watched) {
            if ((w.revents & POLLIN) != 0) {
                Serve(tracker, w.fd);
            }
        }
    }
    close(udp);
    close(probe);
    return 0;
}
