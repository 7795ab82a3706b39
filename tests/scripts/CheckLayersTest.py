#!/usr/bin/env python3
"""The layering check fails, naming the files, on an include going up, an include circle between
folders, a string constant defined twice and a defined name spelled out as a bare string; and
passes the sources as they are.

Usage: CheckLayersTest.py CHECK_LAYERS_SCRIPT SOURCE_ROOT
"""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = None
SOURCE_ROOT = None


def check(files):
    """Runs the check on a tree of the given {path: text}; returns (exit status, its messages)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(textwrap.dedent(text))
        run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
        return run.returncode, run.stderr


# A tree that keeps every rule: one definition per value, includes only downwards, the kinds of
# text that look like definitions but are not (locals, comments, uses, conditionals), and
# literals that equal a defined value without being a use of its name (in the defining file, in
# comments and includes, texts with spaces, a field's default).
CLEAN = {
    "platform/Base/Names.h": """\
        #pragma once
        // kCommented = "SRSame"; is only a comment
        namespace Base {
        inline constexpr const char* kSame = "SRSame";
        struct Holder {
            static constexpr const char* kOther = "SROther";
        };
        inline constexpr const char* kTitle = "Save As";
        struct Options {
            const char* format = "raw";
        };
        inline bool isSame(const char* s) { return s == std::string("SRSame"); }
        }
        """,
    "common/core/Use.cpp": """\
        #include "Base/Names.h"
        #include "SRSame"
        /* constexpr const char* kBlock = "SRSame"; */
        // Spelled "SRSame" here only in a comment.
        void use() {
            const char* local = "SRLocal";
            static const char kLocal[] = "SRLocal";
            (void)local;
            (void)kLocal;
        }
        const char* pick(bool a) { return a ? "SRLocal" : "SRElse"; }
        const char* const kAlias = Base::kSame;
        const char* title() { return "Save As"; }
        const char* format() { return "raw"; }
        char quote() { return '"'; }
        """,
    "Utils/Up.cpp": '#include "core/Use.cpp"\n',
}


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        status, messages = check(CLEAN)
        self.assertEqual((status, messages), (0, ""))

    def test_the_sources_pass(self):
        run = subprocess.run([sys.executable, SCRIPT, SOURCE_ROOT], capture_output=True, text=True,
                             timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_an_include_of_a_higher_folder_fails(self):
        status, messages = check({**CLEAN, "platform/Base/Up.h": '#include "Utils/Up.cpp"\n'})
        self.assertEqual(status, 1)
        self.assertIn("platform/Base/Up.h:1: platform includes Utils/Up.cpp", messages)

    def test_include_circles_between_folders_fail_naming_each_include(self):
        cases = {
            "two folders": ({
                "platform/A/a.h": '#include "B/b.h"\n',
                "platform/B/b.h": "#pragma once\n",
                "platform/B/b.cpp": '#include "B/b.h"\n#include "A/a.h"\n',
            }, "include circle: platform/A -> platform/B -> platform/A",
               ["platform/A/a.h:1: includes platform/B/b.h", "platform/B/b.cpp:2: includes platform/A/a.h"]),
            "three folders": ({
                "common/a/a.h": '#include "b/b.h"\n',
                "common/b/b.h": '#include "c/c.h"\n',
                "common/c/c.h": '#include "a/a.h"\n',
            }, "include circle: common/a -> common/b -> common/c -> common/a",
               ["common/a/a.h:1: includes common/b/b.h", "common/c/c.h:1: includes common/a/a.h"]),
        }
        for name, (files, circle, includes) in cases.items():
            with self.subTest(name):
                status, messages = check({**CLEAN, **files})
                self.assertEqual(status, 1)
                self.assertIn(circle, messages)
                for include in includes:
                    self.assertIn(include, messages)
                self.assertIn("1 include circle(s) between folders", messages)

    def test_files_of_one_folder_may_include_each_other(self):
        status, messages = check({**CLEAN, "platform/A/a.h": '#include "A/b.h"\n',
                                  "platform/A/b.h": '#include "A/a.h"\n'})
        self.assertEqual((status, messages), (0, ""))

    def test_a_value_defined_twice_fails_naming_both_definitions(self):
        cases = {
            "in two headers": ("platform/Other/More.h",
                               'inline constexpr const char* kAgain = "SRSame";\n', "kAgain"),
            "over two lines": ("Utils/Keys.cpp",
                               'namespace {\nconstexpr const char* kWrapped =\n    "SRSame";\n}\n', "kWrapped"),
            "as an array": ("Utils/Keys.cpp", 'static const char kArray[] = "SRSame";\n', "kArray"),
            "as a class member": ("Utils/Keys.h",
                                  'class K {\n    static constexpr const char* kMember = "SRSame";\n};\n',
                                  "kMember"),
            "defined out of the class": ("Utils/Keys.cpp",
                                         'const char* K::kOutOfClass = "SRSame";\n', "kOutOfClass"),
            "as a macro": ("Utils/Keys.h", '#define SR_SAME "SRSame"\n', "SR_SAME"),
            "joined from two literals": ("Utils/Keys.h",
                                         'inline constexpr const char* kJoined = "SR" "Same";\n', "kJoined"),
        }
        for name, (path, text, constant) in cases.items():
            with self.subTest(name):
                status, messages = check({**CLEAN, path: text})
                self.assertEqual(status, 1)
                self.assertIn('"SRSame" is defined 2 times', messages)
                self.assertIn("platform/Base/Names.h:4: kSame", messages)
                self.assertIn(f"{path}:", messages)
                self.assertIn(constant, messages)

    def test_an_allowed_value_passes_only_in_the_files_allowed(self):
        driver = {
            "platform/AudioSupport/AudioSupportProtocol.h":
                'constexpr const char* kAudioSupportClassName = "com_KestrovaSW_AudioSupport";\n',
            "libAVCapture/AVCaptureSonarel.h":
                'constexpr const char* kServiceClass = "com_KestrovaSW_AudioSupport";\n',
        }
        status, messages = check({**CLEAN, **driver})
        self.assertEqual((status, messages), (0, ""))
        status, messages = check({**CLEAN, **driver, "Utils/Third.cpp":
                                  'constexpr const char* kThird = "com_KestrovaSW_AudioSupport";\n'})
        self.assertEqual(status, 1)
        self.assertIn("Utils/Third.cpp:1: kThird", messages)

    def test_a_defined_name_spelled_out_elsewhere_fails_naming_the_constant(self):
        cases = {
            "as an argument": ("Utils/Use.cpp", 'void f() { post("SRSame"); }\n', 1, "kSame"),
            "in a comparison": ("Recording/Use.cpp", 'bool f(const std::string& s) {\n'
                                '    return s == "SROther";\n}\n', 2, "kOther"),
            "joined from two literals": ("Utils/Use.cpp", 'auto* k = "SR"\n    "Same";\n', 1, "kSame"),
            "after a quote character": ("Utils/Use.cpp", "char q = '\"'; auto* k = \"SRSame\";\n", 1,
                                        "kSame"),
            "a macro's value": ("platform/Base/Use.cpp", 'void f() { g("SRMacro"); }\n', 1, "SR_MACRO"),
            "a notification's name": ("Utils/Use.cpp", 'void f() { post("SR_Record"); }\n', 1,
                                      "SR_Record"),
        }
        macro = {"platform/Base/Macro.h": '#define SR_MACRO "SRMacro"\n'
                                          'inline constexpr const char* SR_Record = "SR_Record";\n'}
        for name, (path, text, line, constant) in cases.items():
            with self.subTest(name):
                status, messages = check({**CLEAN, **macro, path: text})
                self.assertEqual(status, 1)
                self.assertIn(f'{path}:{line}: "', messages)
                self.assertIn(f"is spelled out; use {constant} (platform/Base/", messages)
                self.assertIn("1 defined name(s) spelled out as bare strings", messages)

    def test_a_name_spelled_alike_in_another_role_passes_only_where_listed(self):
        plan = {"Recording/SRRecControllerDelivery.cpp": 'constexpr const char* kPlanName = "Name";\n'}
        library = 'auto* n = find("Name");\n'
        status, messages = check({**CLEAN, **plan, "platform/MediaLibrary/LibraryFile.cpp": library})
        self.assertEqual((status, messages), (0, ""))
        status, messages = check({**CLEAN, **plan, "Utils/Other.cpp": library})
        self.assertEqual(status, 1)
        self.assertIn('Utils/Other.cpp:1: "Name" is spelled out; use kPlanName', messages)


if __name__ == "__main__":
    SCRIPT, SOURCE_ROOT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
