#pragma once
// Helpers of the session tests: archives edited the way another program (or an attacker) might
// leave them, and handle bytes (SessionHandles.h).

#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"
#include "SessionHandles.h"
#include "SessionModel/SRSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sessiontest {

// The archive with its root object's record and its object list changed by edit.
inline Foundation::Bytes
editedArchiveObjects(const Foundation::Bytes& archive,
                     const std::function<void(Foundation::Dictionary&, Foundation::Array&)>& edit) {
    auto plist = Foundation::PropertyList::fromBytes(archive);
    EXPECT_TRUE(plist);
    Foundation::Dictionary& top = *plist->dictionary();
    const auto root = top.find("$top")->dictionary()->find("root")->uid()->index;
    Foundation::Array& objects = *top.find("$objects")->array();
    Foundation::Dictionary record = *objects[root].dictionary();
    edit(record, objects);
    objects[root] = Foundation::Value(record);
    auto bytes = Foundation::PropertyList::toBytes(*plist, Foundation::PropertyListFormat::Binary);
    EXPECT_TRUE(bytes);
    return bytes.value_or(Foundation::Bytes());
}

// The archive with its root object's record changed by edit.
inline Foundation::Bytes editedArchive(const Foundation::Bytes& archive,
                                       const std::function<void(Foundation::Dictionary&)>& edit) {
    return editedArchiveObjects(
        archive, [&](Foundation::Dictionary& root, Foundation::Array&) { edit(root); });
}

inline Foundation::Bytes withoutKey(const Foundation::Bytes& archive, const std::string& key) {
    return editedArchive(archive, [&](Foundation::Dictionary& root) { root.remove(key); });
}

inline Foundation::Bytes withValue(const Foundation::Bytes& archive, const std::string& key,
                                   Foundation::Value value) {
    return editedArchive(archive, [&](Foundation::Dictionary& root) { root.set(key, value); });
}

// The key set to a new object (a string, data) that the record refers to.
inline Foundation::Bytes withObject(const Foundation::Bytes& archive, const std::string& key,
                                    Foundation::Value value) {
    return editedArchiveObjects(
        archive, [&](Foundation::Dictionary& root, Foundation::Array& objects) {
            objects.push_back(value);
            root.set(key, Foundation::Value(Foundation::Uid{objects.size() - 1}));
        });
}

} // namespace sessiontest
