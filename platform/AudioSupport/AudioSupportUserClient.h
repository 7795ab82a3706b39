#pragma once
// One client's connection to the system-audio service: takes the configuration, answers the
// buffer sizes, takes the client's buffers and runs the source that fills them.
// Called on the client's thread; the source writes on its own thread.

#include "AudioSupport/AudioSupportSource.h"
#include "IOKit/IOKitServices.h"

#include <memory>
#include <mutex>
#include <optional>

class AudioSupportUserClient : public IOKitUserClient {
public:
    explicit AudioSupportUserClient(std::unique_ptr<AudioSupportSource> source);
    ~AudioSupportUserClient() override;

    IOReturn setProperties(CFTypeRef properties) override;
    IOReturn callScalarMethod(std::uint32_t selector, const std::uint64_t* input,
                              std::uint32_t inputCnt, std::uint64_t* output,
                              std::uint32_t* outputCnt) override;
    void close() override;

private:
    IOReturn getSizes(std::uint32_t inputCnt, std::uint64_t* output, std::uint32_t* outputCnt);
    IOReturn mapBuffers(const std::uint64_t* input, std::uint32_t inputCnt);
    void stopSource();

    std::mutex lock_;
    std::unique_ptr<AudioSupportSource> source_;
    std::optional<AudioSupportLayout> layout_;
    std::unique_ptr<AudioSupportRing> ring_;
};
