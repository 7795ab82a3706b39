#include "core/CString.h"

#include <array>
#include <cstring>

#include "core/Memory.h"

namespace {

// Empty text that CStr_NextToken leaves its position on after the last token.
char gEmptyText[1] = {'\0'};

using CaseTable = std::array<unsigned char, 256>;

CaseTable makeTable(unsigned char first, unsigned char last, int shift) {
    CaseTable table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<unsigned char>(i);
    }
    for (int c = first; c <= last; ++c) {
        table[c] = static_cast<unsigned char>(c + shift);
    }
    return table;
}

const CaseTable& upperTable() {
    static const CaseTable table = makeTable('a', 'z', 'A' - 'a');
    return table;
}

const CaseTable& lowerTable() {
    static const CaseTable table = makeTable('A', 'Z', 'a' - 'A');
    return table;
}

char* copyMapped(char* destination, const char* source, std::uint32_t size,
                 const CaseTable* table) {
    if (destination == nullptr || size == 0) {
        return destination;
    }
    std::uint32_t i = 0;
    if (source != nullptr) {
        for (; i + 1 < size && source[i] != '\0'; ++i) {
            auto byte = static_cast<unsigned char>(source[i]);
            destination[i] = static_cast<char>(table != nullptr ? (*table)[byte] : byte);
        }
    }
    destination[i] = '\0';
    return destination;
}

char* mapInPlace(char* text, const CaseTable& table) {
    if (text != nullptr) {
        for (char* p = text; *p != '\0'; ++p) {
            *p = static_cast<char>(table[static_cast<unsigned char>(*p)]);
        }
    }
    return text;
}

int sign(int difference) {
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

} // namespace

std::uint32_t CStr_Length(const char* text) {
    return text != nullptr ? std::uint32_t(std::strlen(text)) : 0;
}

char* CStr_Duplicate(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    std::uint32_t bytes = CStr_Length(text) + 1;
    char* copy = Ptr_New(std::int32_t(bytes));
    if (copy != nullptr) {
        Mem_Copy(copy, text, bytes);
    }
    return copy;
}

void CStr_Copy(char* destination, const char* source) {
    Mem_Move(destination, source, CStr_Length(source) + 1);
}

void CStr_CopyBounded(char* destination, const char* source, std::uint32_t size) {
    copyMapped(destination, source, size, nullptr);
}

void CStr_Append(char* destination, const char* source) {
    CStr_Copy(destination + CStr_Length(destination), source);
}

void CStr_AppendBounded(char* destination, const char* source, std::uint32_t size) {
    if (destination == nullptr) {
        return;
    }
    const void* terminator = std::memchr(destination, 0, size);
    if (terminator == nullptr) {
        return;
    }
    std::uint32_t length = std::uint32_t(static_cast<const char*>(terminator) - destination);
    copyMapped(destination + length, source, size - length, nullptr);
}

int CStr_Compare(const char* a, const char* b) {
    return sign(std::strcmp(a != nullptr ? a : "", b != nullptr ? b : ""));
}

int CStr_CompareN(const char* a, const char* b, std::uint32_t n) {
    if (n == 0) {
        return 0;
    }
    return sign(std::strncmp(a != nullptr ? a : "", b != nullptr ? b : "", n));
}

char* CStr_NextToken(char* text, char delimiter, char** position) {
    char* start = (position != nullptr && *position != nullptr) ? *position : text;
    if (position != nullptr) {
        *position = gEmptyText;
    }
    if (start == nullptr || *start == '\0') {
        return nullptr;
    }
    char* found = std::strchr(start, delimiter);
    if (found != nullptr && delimiter != '\0') {
        *found = '\0';
        if (position != nullptr) {
            *position = found + 1;
        }
    }
    return start;
}

char* CStr_Find(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr || *text == '\0' || *pattern == '\0') {
        return nullptr;
    }
    return const_cast<char*>(std::strstr(text, pattern));
}

char* CStr_FindAnyOf(const char* text, const char* set) {
    if (text == nullptr || set == nullptr || *text == '\0' || *set == '\0') {
        return nullptr;
    }
    const char* found = std::strpbrk(text, set);
    return const_cast<char*>(found);
}

char* UInt32_To_Decimal(char* buffer, std::uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i) {
        buffer[i] = digits[count - 1 - i];
    }
    buffer[count] = '\0';
    return buffer;
}

std::uint32_t Decimal_To_UInt32(const char* text) {
    std::uint32_t value = 0;
    for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + std::uint32_t(*text - '0');
    }
    return value;
}

char* PStr_ToCString(char* destination, const unsigned char* source) {
    std::uint32_t length = source[0];
    Mem_Move(destination, source + 1, length);
    destination[length] = '\0';
    return destination;
}

void CStr_ToPString(unsigned char* destination, const char* source) {
    std::uint32_t length = CStr_Length(source);
    if (length > 255) {
        length = 255;
    }
    Mem_Move(destination + 1, source, length);
    destination[0] = static_cast<unsigned char>(length);
}

char* PStr_ToCStringInPlace(unsigned char* text) {
    return PStr_ToCString(reinterpret_cast<char*>(text), text);
}

unsigned char* PStr_Copy(unsigned char* destination, const unsigned char* source) {
    Mem_Move(destination, source, std::uint32_t(source[0]) + 1);
    return destination;
}

unsigned char* PStr_Append(unsigned char* destination, const unsigned char* source) {
    std::uint32_t length = destination[0];
    std::uint32_t added = source[0];
    if (added > 255 - length) {
        added = 255 - length;
    }
    Mem_Move(destination + 1 + length, source + 1, added);
    destination[0] = static_cast<unsigned char>(length + added);
    return destination;
}

char* CStr_CopyUpper(char* destination, const char* source, std::uint32_t size) {
    return copyMapped(destination, source, size, &upperTable());
}

char* CStr_CopyLower(char* destination, const char* source, std::uint32_t size) {
    return copyMapped(destination, source, size, &lowerTable());
}

char* CStr_ToUpper(char* text) {
    return mapInPlace(text, upperTable());
}

char* CStr_ToLower(char* text) {
    return mapInPlace(text, lowerTable());
}
