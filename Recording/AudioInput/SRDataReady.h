#pragma once
// A slot's data-ready handshake: a value (0 waiting, 1 enough data) that writers (device I/O
// threads, the capture consumer thread) raise and the feeder, its one reader, waits for and
// lowers. The value is an atomic word the reader sleeps on in the kernel, with no spin first:
// the reader marks the word before it sleeps, so a writer only enters the kernel when the reader
// is asleep, and then wakes it alone. A waiting reader also wakes when the feeder is told to
// stop, so a reader that is asked twice in one render never waits on a value already used up.

#include <atomic>
#include <cstdint>

class SRDataReady {
public:
    // Sets the value to 1 and wakes the reader if it sleeps. Writer threads; never waits.
    void raise();
    // Returns once the value is 1 or `running` is false, and sets the value back to 0. Feeder.
    void waitAndLower(const std::atomic<bool>& running);
    // Sets the value back to 0 after a read. Feeder.
    void lower();
    // Wakes a reader so it looks at its stop flag again (the value is raised). Any thread.
    void wake();
    int value() const;

private:
    static constexpr std::uint32_t kWaiting = 0, kRaised = 1, kAsleep = 2;
    std::atomic<std::uint32_t> mValue{kWaiting};
};
