#pragma once
// Apple-event descriptors: "no value", text, integers, reals, booleans, four-character type
// codes, lists, records keyed by four-character codes, and Apple events (class, ID, target
// process, return and transaction IDs, parameters by keyword). Plain values: copying one copies
// the whole tree. Also the error dictionaries that failing script calls hand back.

#include "Carbon/MacTypes.h"
#include "Foundation/ValueFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

using DescType = FourCharCode;
using AEKeyword = FourCharCode;
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;

constexpr DescType typeNull = FourCharCodeOf("null");
constexpr DescType typeUnicodeText = FourCharCodeOf("utxt");
constexpr DescType typeSInt32 = FourCharCodeOf("long");
constexpr DescType typeIEEE64BitFloatingPoint = FourCharCodeOf("doub");
constexpr DescType typeBoolean = FourCharCodeOf("bool");
constexpr DescType typeType = FourCharCodeOf("type");
constexpr DescType typeEnumerated = FourCharCodeOf("enum");
constexpr DescType typeAEList = FourCharCodeOf("list");
constexpr DescType typeAERecord = FourCharCodeOf("reco");
constexpr DescType typeAppleEvent = FourCharCodeOf("aevt");
constexpr DescType typeKernelProcessID = FourCharCodeOf("kpid");

constexpr AEKeyword keyDirectObject = FourCharCodeOf("----");
constexpr AEKeyword keyASSubroutineName = FourCharCodeOf("snam");
constexpr AEEventClass kASAppleScriptSuite = FourCharCodeOf("ascr");
constexpr AEEventID kASSubroutineEvent = FourCharCodeOf("psbr");
constexpr std::int16_t kAutoGenerateReturnID = -1;
constexpr std::int32_t kAnyTransactionID = 0;

// Error numbers of the script system.
constexpr OSStatus errAECoercionFail = -1700;
constexpr OSStatus errAEEventNotHandled = -1708;
constexpr OSStatus errAETimeout = -1712;
constexpr OSStatus errOSASystemError = -1750;
constexpr OSStatus errOSAScriptError = -1753;
constexpr OSStatus procNotFound = -600;

class NSAppleEventDescriptor {
public:
    // "No value".
    NSAppleEventDescriptor() = default;

    static NSAppleEventDescriptor nullDescriptor() { return {}; }
    static NSAppleEventDescriptor descriptorWithString(std::string text);
    static NSAppleEventDescriptor descriptorWithInt32(std::int32_t value);
    static NSAppleEventDescriptor descriptorWithDouble(double value);
    static NSAppleEventDescriptor descriptorWithBoolean(bool value);
    static NSAppleEventDescriptor descriptorWithTypeCode(FourCharCode code);
    static NSAppleEventDescriptor descriptorWithEnumCode(FourCharCode code);
    static NSAppleEventDescriptor listDescriptor();
    static NSAppleEventDescriptor recordDescriptor();
    // A record of the fields in the order given; the caller has checked that no key repeats.
    static NSAppleEventDescriptor
    recordDescriptor(std::vector<std::pair<AEKeyword, NSAppleEventDescriptor>> fields);
    // An event to a process addressed by its kernel process ID.
    static NSAppleEventDescriptor appleEvent(AEEventClass eventClass, AEEventID eventID,
                                             pid_t targetProcess, std::int16_t returnID,
                                             std::int32_t transactionID);

    DescType descriptorType() const { return type_; }

    // The text of a text descriptor; numbers and booleans give their usual text form; none
    // for every other kind.
    std::optional<std::string> stringValue() const;
    // Integers as they are, reals truncated, booleans 0 or 1, texts parsed; 0 otherwise.
    std::int32_t int32Value() const;
    double doubleValue() const;
    // Booleans as they are, numbers when not 0, the text "true"; false otherwise.
    bool booleanValue() const;
    FourCharCode typeCodeValue() const;
    FourCharCode enumCodeValue() const;

    // Items of a list or record (0 for other kinds); indexes are 1-based.
    std::size_t numberOfItems() const;
    std::optional<NSAppleEventDescriptor> descriptorAtIndex(std::size_t index) const;
    // The keyword of a record's field by 1-based index, in the order first set; 0 otherwise.
    AEKeyword keywordForDescriptorAtIndex(std::size_t index) const;
    // Inserts into a list at a 1-based index; 0 or an index past the end appends.
    void insertDescriptor(NSAppleEventDescriptor descriptor, std::size_t index);

    // Record fields and event parameters by keyword.
    void setDescriptor(NSAppleEventDescriptor descriptor, AEKeyword keyword);
    std::optional<NSAppleEventDescriptor> descriptorForKeyword(AEKeyword keyword) const;
    // The same for an event's parameters (what an Apple event carries under its keywords).
    void setParamDescriptor(NSAppleEventDescriptor descriptor, AEKeyword keyword) {
        setDescriptor(std::move(descriptor), keyword);
    }
    std::optional<NSAppleEventDescriptor> paramDescriptorForKeyword(AEKeyword keyword) const {
        return descriptorForKeyword(keyword);
    }

    // Event fields (meaningful for Apple events only).
    AEEventClass eventClass() const { return eventClass_; }
    AEEventID eventID() const { return eventID_; }
    pid_t targetProcess() const { return target_; }
    std::int16_t returnID() const { return returnID_; }
    std::int32_t transactionID() const { return transactionID_; }

    bool operator==(const NSAppleEventDescriptor&) const = default;

private:
    DescType type_ = typeNull;
    std::string text_;
    std::int64_t integer_ = 0; // integers, booleans and type codes
    double real_ = 0;
    std::vector<NSAppleEventDescriptor> items_;
    std::vector<std::pair<AEKeyword, NSAppleEventDescriptor>> fields_; // in the order first set
    AEEventClass eventClass_ = 0;
    AEEventID eventID_ = 0;
    pid_t target_ = 0;
    std::int16_t returnID_ = 0;
    std::int32_t transactionID_ = 0;
};

// Keys of an error dictionary.
inline constexpr const char* NSAppleScriptErrorNumber = "NSAppleScriptErrorNumber";
inline constexpr const char* NSAppleScriptErrorMessage = "NSAppleScriptErrorMessage";
inline constexpr const char* NSAppleScriptErrorBriefMessage = "NSAppleScriptErrorBriefMessage";

// An error dictionary with a number and a message.
Foundation::Dictionary AppleScriptErrorInfo(OSStatus number, const std::string& message);
// Fills *errorInfo (when given) and answers none, for `return fail...` in handlers.
std::optional<NSAppleEventDescriptor> AppleScriptFail(Foundation::Dictionary* errorInfo,
                                                      OSStatus number, const std::string& message);
