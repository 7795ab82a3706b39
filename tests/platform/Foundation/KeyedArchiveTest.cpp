#include "Foundation/FileWrapper.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/KeyedUnarchiver.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace Foundation;

namespace {

// A small record class, written and read with every typed call.
class Recording : public Coding {
public:
    std::int32_t version = 1;
    bool enabled = true;
    float gain = 0.5f;
    double trim = -0.25;
    std::optional<std::string> description = "Morning show";
    std::optional<std::string> suffix; // written as none
    Bytes audio{0, 1, 2, 3};
    Array eq{1.5, -2.0, 0.0};
    Date start{86400.0};
    std::shared_ptr<Recording> next;
    std::string name = "Recording";

    std::string className() const override { return name; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeInt32(version, "FormatVersion");
        coder.encodeBool(enabled, "Enabled");
        coder.encodeFloat(gain, "Gain");
        coder.encodeDouble(trim, "Trim");
        coder.encodeObject(description ? Value(*description) : Value(), "Description");
        coder.encodeObject(suffix ? Value(*suffix) : Value(), "SuffixType");
        coder.encodeObject(Value(audio), "AudioData");
        coder.encodeObject(Value(eq), "ManualEQ");
        coder.encodeObject(Value(start), "Start");
        coder.encodeObject(std::shared_ptr<const Coding>(next), "Next");
    }
    static std::shared_ptr<Coding> decode(KeyedUnarchiver& coder) {
        if (coder.decodeInt32("FormatVersion") != 1) {
            return nullptr;
        }
        auto r = std::make_shared<Recording>();
        r->enabled = coder.decodeBool("Enabled");
        r->gain = coder.decodeFloat("Gain");
        r->trim = coder.decodeDouble("Trim");
        r->description = coder.decodeString("Description");
        r->suffix = coder.decodeString("SuffixType");
        r->audio = coder.decodeData("AudioData").value_or(Bytes());
        r->eq = coder.decodeArray("ManualEQ").value_or(Array());
        r->start = coder.decodeDate("Start").value_or(Date());
        r->next = coder.decodeObjectOfClass<Recording>("Next");
        return r;
    }
};

class RecordingPackage : public Recording {
public:
    RecordingPackage() { name = "RecordingPackage"; }
    static std::shared_ptr<Coding> decode(KeyedUnarchiver& coder) {
        auto base = std::dynamic_pointer_cast<Recording>(Recording::decode(coder));
        if (!base) {
            return nullptr;
        }
        auto package = std::make_shared<RecordingPackage>();
        static_cast<Recording&>(*package) = *base;
        package->name = "RecordingPackage";
        return package;
    }
};

// Wraps a file wrapper as the value of one key, as a packaged session does.
class Holder : public Coding {
public:
    std::shared_ptr<FileWrapper> wrapper;
    std::string className() const override { return "Holder"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(std::shared_ptr<const Coding>(wrapper), "PreProcFileWrap");
    }
};

class KeyedArchive : public testing::Test {
protected:
    void SetUp() override {
        ClassRegistry::shared().registerClass("Recording", Recording::decode);
        ClassRegistry::shared().registerClass("RecordingPackage", RecordingPackage::decode);
        FileWrapper::registerForArchiving();
        ClassRegistry::shared().registerClass(
            "Holder", [](KeyedUnarchiver& coder) -> std::shared_ptr<Coding> {
                auto h = std::make_shared<Holder>();
                h->wrapper = coder.decodeObjectOfClass<FileWrapper>("PreProcFileWrap");
                return h;
            });
    }
    static std::span<const std::uint8_t> span(const Bytes& b) { return b; }
};

TEST_F(KeyedArchive, TypedValuesRoundTrip) {
    Recording r;
    r.next = std::make_shared<Recording>();
    r.next->description = "second";
    Bytes bytes = KeyedArchiver::archivedData(r);
    Error error;
    auto back = KeyedUnarchiver::unarchive<Recording>(bytes, &error);
    ASSERT_TRUE(back) << error.message;
    EXPECT_TRUE(back->enabled);
    EXPECT_FLOAT_EQ(back->gain, 0.5f);
    EXPECT_DOUBLE_EQ(back->trim, -0.25);
    EXPECT_EQ(back->description, "Morning show");
    EXPECT_FALSE(back->suffix);
    EXPECT_EQ(back->audio, r.audio);
    EXPECT_EQ(back->eq, r.eq);
    EXPECT_EQ(back->start, r.start);
    ASSERT_TRUE(back->next);
    EXPECT_EQ(back->next->description, "second");
    EXPECT_FALSE(back->next->next);
}

// A record with only some keys, as older writers left them.
class Sparse : public Coding {
public:
    std::string className() const override { return "Recording"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeInt32(1, "FormatVersion");
        coder.encodeObject(Value(), "Description");
    }
};

TEST_F(KeyedArchive, MissingKeysDecodeAsZeroFalseAndNone) {
    Bytes bytes = KeyedArchiver::archivedData(Sparse());
    std::optional<bool> containsNone, containsMissing;
    ClassRegistry::shared().registerClass(
        "Probe", [&](KeyedUnarchiver& coder) -> std::shared_ptr<Coding> {
            containsNone = coder.containsValueForKey("Description");
            containsMissing = coder.containsValueForKey("Gain");
            EXPECT_EQ(coder.decodeInt32("Gain"), 0);
            EXPECT_FALSE(coder.decodeBool("Enabled"));
            EXPECT_EQ(coder.decodeFloat("Gain"), 0.0f);
            EXPECT_FALSE(coder.decodeString("Description"));
            EXPECT_FALSE(coder.decodeData("AudioData"));
            EXPECT_FALSE(coder.decodeObject("Next"));
            return std::make_shared<Sparse>();
        });
    KeyedUnarchiver::ClassSubstitution probe("Recording", "Probe");
    ASSERT_TRUE(KeyedUnarchiver::unarchiveObject(bytes));
    EXPECT_EQ(containsNone, true); // a none object is still a value: $null
    EXPECT_EQ(containsMissing, false);
}

std::string runPython(const std::string& script, const std::string& path) {
    std::string command = "python3 -c '" + script + "' " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return "no python";
    }
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
        out += buffer;
    }
    pclose(pipe);
    return out;
}

TEST_F(KeyedArchive, SecondReaderSeesTheKeyedArchiverForm) {
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    TempHome home;
    Recording r;
    Bytes bytes = KeyedArchiver::archivedData(r);
    std::string path = home.file("session.plist");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string script =
        "import plistlib,sys\n"
        "a=plistlib.load(open(sys.argv[1],\"rb\"))\n"
        "o=a[\"$objects\"]\n"
        "root=o[a[\"$top\"][\"root\"].data]\n"
        "cls=o[root[\"$class\"].data]\n"
        "print(a[\"$archiver\"], a[\"$version\"], o[0], type(a[\"$top\"][\"root\"]).__name__)\n"
        "print(cls[\"$classname\"], cls[\"$classes\"])\n"
        "print(root[\"FormatVersion\"], root[\"Enabled\"], round(root[\"Gain\"],3))\n"
        "print(o[root[\"Description\"].data], root[\"SuffixType\"].data, "
        "o[root[\"AudioData\"].data].hex())\n"
        "eq=o[root[\"ManualEQ\"].data]\n"
        "print(o[eq[\"$class\"].data][\"$classname\"], [o[u.data] for u in eq[\"NS.objects\"]])\n"
        "d=o[root[\"Start\"].data]\n"
        "print(o[d[\"$class\"].data][\"$classname\"], d[\"NS.time\"])\n";
    EXPECT_EQ(runPython(script, path), "NSKeyedArchiver 100000 $null UID\n"
                                       "Recording ['Recording', 'NSObject']\n"
                                       "1 True 0.5\n"
                                       "Morning show 0 00010203\n"
                                       "NSArray [1.5, -2.0, 0.0]\n"
                                       "NSDate 86400.0\n");
}

TEST_F(KeyedArchive, ReadsAPlatformStyleXmlArchive) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>$archiver</key><string>NSKeyedArchiver</string>
<key>$objects</key><array>
  <string>$null</string>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>4</integer></dict>
        <key>FormatVersion</key><integer>1</integer>
        <key>Enabled</key><false/>
        <key>Description</key><dict><key>CF$UID</key><integer>2</integer></dict>
        <key>Start</key><dict><key>CF$UID</key><integer>3</integer></dict></dict>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>5</integer></dict>
        <key>NS.string</key><string>Evening</string></dict>
  <dict><key>$class</key><dict><key>CF$UID</key><integer>6</integer></dict>
        <key>NS.time</key><real>60</real></dict>
  <dict><key>$classname</key><string>Recording</string>
        <key>$classes</key><array><string>Recording</string><string>NSObject</string></array></dict>
  <dict><key>$classname</key><string>NSMutableString</string></dict>
  <dict><key>$classname</key><string>NSCalendarDate</string></dict>
</array>
<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$version</key><integer>100000</integer>
</dict></plist>)";
    Bytes bytes(xml.begin(), xml.end());
    Error error;
    auto r = KeyedUnarchiver::unarchive<Recording>(bytes, &error);
    ASSERT_TRUE(r) << error.message;
    EXPECT_FALSE(r->enabled);
    EXPECT_EQ(r->description, "Evening");
    EXPECT_EQ(r->start, Date(60.0));
}

// Edits the archive of a Recording as a property list and returns the bytes.
Bytes edited(const std::function<void(Dictionary& top, Array& objects, Dictionary& root)>& edit) {
    Recording r;
    auto plist = PropertyList::fromBytes(KeyedArchiver::archivedData(r));
    Dictionary& top = *plist->dictionary();
    Array& objects = *top.find("$objects")->array();
    Dictionary& root =
        *objects[top.find("$top")->dictionary()->find("root")->uid()->index].dictionary();
    edit(top, objects, root);
    return *PropertyList::toBytes(*plist, PropertyListFormat::Binary);
}

struct RefusalCase {
    const char* name;
    std::function<Bytes()> bytes;
    Error::Code code;
};

class KeyedArchiveRefusal : public KeyedArchive, public testing::WithParamInterface<RefusalCase> {};

TEST_P(KeyedArchiveRefusal, GivesNoneAndAnError) {
    Bytes bytes = GetParam().bytes();
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(bytes, &error));
    EXPECT_EQ(error.code, GetParam().code) << error.message;
    EXPECT_FALSE(error.message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedArchiveRefusal,
    testing::Values(
        RefusalCase{"NotAPropertyList",
                    [] {
                        return Bytes{'h', 'i'};
                    },
                    Error::DamagedData},
        RefusalCase{"Truncated",
                    [] {
                        Bytes b = KeyedArchiver::archivedData(Recording());
                        b.resize(b.size() - 10);
                        return b;
                    },
                    Error::DamagedData},
        RefusalCase{"PlainPropertyList",
                    [] {
                        return *PropertyList::toBytes(Value(Dictionary{{"a", 1}}),
                                                      PropertyListFormat::Binary);
                    },
                    Error::DamagedData},
        RefusalCase{"OtherArchiver",
                    [] {
                        return edited([](Dictionary& top, Array&, Dictionary&) {
                            top.set("$archiver", "Other");
                        });
                    },
                    Error::DamagedData},
        RefusalCase{"OtherVersion",
                    [] {
                        return edited(
                            [](Dictionary& top, Array&, Dictionary&) { top.set("$version", 99); });
                    },
                    Error::DamagedData},
        RefusalCase{"RootOutOfRange",
                    [] {
                        return edited([](Dictionary& top, Array&, Dictionary&) {
                            top.set("$top", Dictionary{{"root", Uid{9999}}});
                        });
                    },
                    Error::DamagedData},
        RefusalCase{"Cycle",
                    [] {
                        return edited([](Dictionary& top, Array&, Dictionary& root) {
                            root.set("Next", *top.find("$top")->dictionary()->find("root"));
                        });
                    },
                    Error::DamagedData},
        RefusalCase{"UnknownClass",
                    [] {
                        return edited([](Dictionary&, Array& objects, Dictionary& root) {
                            auto& cls = *objects[root.find("$class")->uid()->index].dictionary();
                            cls.set("$classname", "NSTask");
                        });
                    },
                    Error::UnknownClass},
        RefusalCase{"WrongTypeForString",
                    [] {
                        return edited([](Dictionary&, Array&, Dictionary& root) {
                            root.set("Description", *root.find("AudioData"));
                        });
                    },
                    Error::WrongType},
        RefusalCase{"NumberWhereObjectExpected",
                    [] {
                        return edited([](Dictionary&, Array&, Dictionary& root) {
                            root.set("Description", 5);
                        });
                    },
                    Error::WrongType},
        RefusalCase{"StringWhereNumberExpected",
                    [] {
                        return edited([](Dictionary&, Array&, Dictionary& root) {
                            root.set("Gain", *root.find("Description"));
                        });
                    },
                    Error::WrongType},
        RefusalCase{"TooDeep",
                    [] {
                        Recording head;
                        Recording* tail = &head;
                        for (int i = 0; i < 100; ++i) {
                            tail->next = std::make_shared<Recording>();
                            tail = tail->next.get();
                        }
                        return KeyedArchiver::archivedData(head);
                    },
                    Error::LimitExceeded}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyedArchive, FactoryRefusalGivesNone) {
    Recording r;
    r.version = 2;
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedData(r), &error));
    EXPECT_EQ(error.code, Error::DamagedData);
}

TEST_F(KeyedArchive, ClassSubstitutionIsScoped) {
    Bytes plain = KeyedArchiver::archivedData(Recording());
    {
        KeyedUnarchiver::ClassSubstitution asPackage("Recording", "RecordingPackage");
        EXPECT_TRUE(KeyedUnarchiver::unarchive<RecordingPackage>(plain));
    }
    EXPECT_FALSE(
        std::dynamic_pointer_cast<RecordingPackage>(KeyedUnarchiver::unarchiveObject(plain)));
    EXPECT_TRUE(KeyedUnarchiver::unarchive<Recording>(plain));
}

// Two keys naming one object.
class Pair : public Coding {
public:
    std::shared_ptr<Recording> left, right;
    std::string className() const override { return "Pair"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(std::shared_ptr<const Coding>(left), "Left");
        coder.encodeObject(std::shared_ptr<const Coding>(right), "Right");
    }
};

TEST_F(KeyedArchive, AnObjectEncodedTwiceIsStoredOnceAndReadBackOnce) {
    ClassRegistry::shared().registerClass(
        "Pair", [](KeyedUnarchiver& coder) -> std::shared_ptr<Coding> {
            auto p = std::make_shared<Pair>();
            p->left = coder.decodeObjectOfClass<Recording>("Left");
            p->right = coder.decodeObjectOfClass<Recording>("Right");
            return p;
        });
    Pair pair;
    pair.left = pair.right = std::make_shared<Recording>();
    Bytes bytes = KeyedArchiver::archivedData(pair);
    auto count = [](const Bytes& archive) {
        Value top = *PropertyList::fromBytes(archive);
        return top.dictionary()->find("$objects")->array()->size();
    };
    // $null, the pair, its class, the one recording and what it holds.
    EXPECT_EQ(count(bytes), count(KeyedArchiver::archivedData(Recording())) + 2);
    auto back = KeyedUnarchiver::unarchive<Pair>(bytes);
    ASSERT_TRUE(back && back->left);
    EXPECT_EQ(back->left, back->right);
}

TEST_F(KeyedArchive, PlainValueRoot) {
    Value v(Dictionary{{"b", Array{1, "two", Date(3.0)}}, {"a", Dictionary{{"x", Bytes{9}}}}});
    auto back = KeyedUnarchiver::unarchiveValue(KeyedArchiver::archivedData(v));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
}

TEST_F(KeyedArchive, FileWrapperTreeRoundTripsThroughDiskAndArchive) {
    TempHome home;
    home.writeText("tool/run.sh", "#!/bin/sh\necho hi\n");
    home.writeText("tool/data/notes.txt", "notes");
    ASSERT_EQ(chmod(home.file("tool/run.sh").c_str(), 0755), 0);
    ASSERT_EQ(symlink("data/notes.txt", home.file("tool/link").c_str()), 0);
    auto wrapper = FileWrapper::readFromPath(home.file("tool"));
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->preferredFilename(), "tool");
    EXPECT_EQ(wrapper->children().size(), 3u);

    Holder holder;
    holder.wrapper = wrapper;
    Error error;
    auto back = KeyedUnarchiver::unarchive<Holder>(KeyedArchiver::archivedData(holder), &error);
    ASSERT_TRUE(back && back->wrapper) << error.message;
    EXPECT_TRUE(*back->wrapper == *wrapper);

    ASSERT_TRUE(back->wrapper->writeToPath(home.file("copy"), &error)) << error.message;
    EXPECT_EQ(home.readText("copy/run.sh"), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(home.readText("copy/link"), "notes");
    struct stat st {};
    ASSERT_EQ(stat(home.file("copy/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_FALSE(back->wrapper->writeToPath(home.file("copy"), &error));
    EXPECT_EQ(error.code, Error::FileExists);
}

class FileWrapperBadName : public KeyedArchive, public testing::WithParamInterface<std::string> {};

TEST_P(FileWrapperBadName, IsRefused) {
    EXPECT_FALSE(FileWrapper::isValidName(GetParam()));
    auto bad = FileWrapper::folder("ok", {FileWrapper::regularFile(GetParam(), Bytes{1})});
    Error error;
    if (GetParam().find('\0') == std::string::npos) { // property-list strings end at a NUL
        Holder holder;
        holder.wrapper = bad;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObject(KeyedArchiver::archivedData(holder), &error));
        EXPECT_EQ(error.code, Error::InvalidArgument);
    }
    // Nor does a wrapper made in memory write such a name.
    TempHome home;
    EXPECT_FALSE(bad->writeToPath(home.file("out"), &error));
    EXPECT_FALSE(std::filesystem::exists(home.file("out")));
}

INSTANTIATE_TEST_SUITE_P(Names, FileWrapperBadName,
                         testing::Values(std::string(""), std::string("."), std::string(".."),
                                         std::string("a/b"), std::string("../escape"),
                                         std::string("nul\0byte", 8)),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
