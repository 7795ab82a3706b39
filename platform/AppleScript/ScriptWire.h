#pragma once
// The messages between a script and the application it tells, over a local stream socket.
// Each message is a 32-bit big-endian length (at most kMaxScriptMessage) and that many bytes:
// a version byte, a kind byte and the fields of the kind. Descriptors travel as their type
// code and contents; texts and lists carry their lengths and counts, every one checked
// against what is left, and nesting is limited. Decoders never trust a length.

#include "AppleScript/AppleEventDescriptor.h"
#include "AppleScript/ScriptTarget.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

constexpr std::uint32_t kMaxScriptMessage = 1 << 20;
constexpr int kMaxDescriptorDepth = 32;

using ScriptBytes = std::vector<std::uint8_t>;

struct ScriptRequest {
    enum class Kind : std::uint8_t { Vocabulary = 1, Get = 2, Set = 3, Command = 4 };
    Kind kind = Kind::Vocabulary;
    std::uint32_t timeoutMilliseconds = 0; // how long the server may wait for the main thread
    FourCharCode property = 0;             // Get, Set
    AEEventClass eventClass = 0;           // Command
    AEEventID eventID = 0;
    std::optional<NSAppleEventDescriptor> value; // Set: the value; Command: the direct parameter
};

// Message bodies (without the length prefix). Decoding takes time linear in the body's size;
// a request's decoding gives none as soon as *cancel (when given) turns true.
ScriptBytes ScriptEncodeRequest(const ScriptRequest& request);
std::optional<ScriptRequest> ScriptDecodeRequest(const ScriptBytes& body,
                                                 const std::atomic<bool>* cancel = nullptr);
ScriptBytes ScriptEncodeReply(const ScriptReply& reply);
std::optional<ScriptReply> ScriptDecodeReply(const ScriptBytes& body);
ScriptBytes ScriptEncodeVocabulary(const ScriptVocabulary& vocabulary);
std::optional<ScriptVocabulary> ScriptDecodeVocabulary(const ScriptBytes& body);

// Whole messages on a blocking socket. Reading gives none on a closed, failed or oversized
// message; writing answers whether every byte went out. Any thread.
bool ScriptWriteMessage(int fd, const ScriptBytes& body);
std::optional<ScriptBytes> ScriptReadMessage(int fd);
