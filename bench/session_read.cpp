// What a launch pays for each session file it reads: the file opened and read as every named
// file is (without blocking, regular files only, within the session bound), and its archive
// decoded into a session with every number held to its rule. The time per iteration is the
// cost of one session.

#include "Foundation/FileManager.h"
#include "SessionModel/SRSession.h"
#include "SessionModel/SRSessionFileKind.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A session file as the application writes one, in a temporary folder of its own.
class StoredSession {
public:
    StoredSession() {
        char folder[] = "/tmp/sonarel-bench-XXXXXX";
        folder_ = mkdtemp(folder) ? folder : "/tmp";
        path_ = folder_ + "/Sonarel_1.snrl";
        SRSession session;
        session.setDesc(std::string("Morning show"));
        bytes_ = session.data();
        Foundation::FileManager::writeFileAtomically(path_, bytes_);
    }
    ~StoredSession() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::string& path() const { return path_; }
    const Foundation::Bytes& bytes() const { return bytes_; }

private:
    std::string folder_, path_;
    Foundation::Bytes bytes_;
};

void SessionFileRead(benchmark::State& state) {
    StoredSession stored;
    for (auto _ : state) {
        auto bytes = Foundation::FileManager::readFile(stored.path(), kSRMaxSessionFileBytes);
        std::vector<std::string> replaced;
        auto session = SRSession::sessionWithData(*bytes, nullptr, &replaced);
        benchmark::DoNotOptimize(session);
    }
    state.SetLabel(std::to_string(stored.bytes().size()) + " bytes");
}
BENCHMARK(SessionFileRead)->Unit(benchmark::kMicrosecond);

void SessionDecode(benchmark::State& state) {
    StoredSession stored;
    for (auto _ : state) {
        auto session = SRSession::sessionWithData(stored.bytes());
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(SessionDecode)->Unit(benchmark::kMicrosecond);

} // namespace
