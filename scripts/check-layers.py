#!/usr/bin/env python3
"""Fails when the sources break the layering, include each other in a circle, or name a thing twice.

1. A library's sources include no header of a folder above it. The folders, lowest first; folders
   on one line are side by side and may not use each other. A folder uses only folders on earlier
   lines.
2. No include circle between folders (a folder is the directory holding a file): a circle means
   neither folder can be understood, built or tested without the other.
3. No string constant is defined twice: each notification name, defaults key and the like has one
   definition, which its users include. Two constant definitions at file or class scope whose
   string literal is the same fail, unless the value is in ALLOWED_TWICE below.
4. No defined name is spelled out bare: a string literal (adjacent literals joined) equal to the
   value of a named constant (kName, SR_Name, or a macro in capitals), outside the files that
   define it, fails: a rename of the constant would miss it. Only names are checked: a value
   holding whitespace is a text (a message, a title, a display name), not a name. A literal
   that only happens to spell a name in another role is listed in SPELLED_ALIKE below.

Tests, benchmarks and build trees are not checked. Usage: check-layers.py [ROOT]
"""
import os
import re
import subprocess
import sys

LAYERS = [
    ["platform"],
    ["common"],
    ["AudioInputTool", "libAVCapture"],
    ["Utils"],
    ["SessionModel"],
    ["Recording"],
    ["Sessions"],
    ["Application"],
    ["RecordAction", "tools"],
]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# Values that two definitions may share, because a file format or a peer program fixes the same
# literal in two roles that must not depend on each other. Each entry names the files that may
# hold it and why; anything else with the value still fails.
ALLOWED_TWICE = {
    # The audio driver's service class: the stand-in registers it, the capture library (which
    # would find a real driver by the same name) looks it up.
    "com_KestrovaSW_AudioSupport": (
        {"platform/AudioSupport/AudioSupportProtocol.h", "libAVCapture/AVCaptureSonarel.h"},
        "the driver's class name, registered by the driver and matched by its client"),
    "IOAudioSampleRate": (
        {"platform/AudioSupport/AudioSupportProtocol.h", "libAVCapture/AVCaptureSonarel.h"},
        "a key of the driver's configuration, read by the driver and written by its client"),
    "IOAudioNumChannels": (
        {"platform/AudioSupport/AudioSupportProtocol.h", "libAVCapture/AVCaptureSonarel.h"},
        "a key of the driver's configuration, read by the driver and written by its client"),
    "IOAudioDevices": (
        {"platform/AudioSupport/AudioSupportProtocol.h", "libAVCapture/AVCaptureSonarel.h"},
        "a key of the driver's configuration, read by the driver and written by its client"),
    # The workflow action is a plug-in of another program and reaches the application only by
    # scripts: it names the application and the system-audio source as the scripts say them, and
    # the calendar opens the recorder by name when an alarm fires.
    "Sonarel Pro": (
        {"Utils/SRProductInfo.h", "RecordAction/RecordActionScripts.h", "platform/Calendar/CalendarAlarms.h"},
        "the application's name, as the scripts and the calendar address it"),
    # The test tracker plays the far end of the tracker's protocol and shares no code with the
    # client it answers.
    "TOLVAK": (
        {"common/net/TrackerMessage.h", "tools/tracker-test-server/TrackerMode.cpp"},
        "the tracker protocol's opening word, spoken by the client and by the test tracker"),
    "Mac Audio Output": (
        {"Application/App/SRScriptTarget.cpp", "RecordAction/RecordAction.h"},
        "the system-audio source, as the application's scripting terms name it"),
}


# Literals that spell a defined name in another role, which a rename of that name must not follow.
# Each entry names the files that may hold it and why; anywhere else the literal still fails.
SPELLED_ALIKE = {
    "Name": (
        {"platform/Foundation/FileWrapper.cpp", "platform/MediaLibrary/LibraryFile.cpp",
         "Utils/SRiTunesCommands.cpp"},
        "the keyed archive's and the music library's own key of a name, not a delivery plan's key"),
    "Folder": ({"Sessions/Editor/SRSavingPage.cpp"}, "the title of a save-location item"),
    "iPod": ({"Sessions/Editor/SRSavingPage.cpp", "Sessions/Editor/SRSavingTab.cpp"},
             "the title of a save-location item"),
    "GENERAL": ({"Sessions/Editor/SRSessionEditorController.cpp"},
                "the session editor's own tab, not the preferences window's"),
    "SavePath": ({"SessionModel/SRSessionArchive.cpp"},
                 "the session archive's key, not the workflow action's parameter"),
}


def layer_of(top):
    for index, folders in enumerate(LAYERS):
        if top in folders:
            return index
    return None


def collect_sources(root):
    files = []
    for folders in LAYERS:
        for top in folders:
            for base, dirs, names in os.walk(os.path.join(root, top)):
                dirs.sort()
                files += [os.path.join(base, n) for n in sorted(names) if n.endswith(SOURCE_SUFFIXES)]
    return files


def index_by_suffix(root, files):
    """Maps every trailing part of each header's path ("a/b.h", "b.h") to the files it names."""
    table = {}
    for path in files:
        parts = os.path.relpath(path, root).split(os.sep)
        for start in range(len(parts)):
            table.setdefault("/".join(parts[start:]), set()).add(path)
    return table


def resolve(root, table, including, name):
    local = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.exists(local):
        return [local]
    return sorted(table.get(name, ()))


def top_folder(root, path):
    return os.path.relpath(path, root).split(os.sep)[0]


def rel(root, path):
    return os.path.relpath(path, root)


def nearest(including, targets):
    """The target a compiler finds first: each library puts its own folders first on the path,
    so of several headers a name matches, the one sharing the longest path with the includer."""
    def shared(target):
        return len(os.path.commonpath([os.path.dirname(including), os.path.dirname(target)]))
    return max(targets, key=lambda t: (shared(t), t))


def includes_of(root, files, table):
    """Yields (file, line number, every header the include may name) for each project include."""
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if match:
                    targets = resolve(root, table, path, match.group(1))
                    if targets:  # else a system or generated header
                        yield path, number, targets


def layering_problems(root, includes):
    problems = []
    for path, number, targets in includes:
        own_top = top_folder(root, path)
        # A name several folders offer counts as the lowest of them.
        target = min(targets, key=lambda t: layer_of(top_folder(root, t)))
        target_top = top_folder(root, target)
        if target_top != own_top and layer_of(target_top) >= layer_of(own_top):
            problems.append(f"{rel(root, path)}:{number}: {own_top} includes "
                            f"{rel(root, target)} ({target_top} is not below it)")
    if problems:
        problems.append(f"{len(problems)} include(s) go up or sideways in the layering")
    return problems


def strongly_connected(graph):
    """Tarjan's components of a {node: set(node)} graph, each as a sorted list."""
    index, low, stack, on_stack, components = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.append(other)
                if other == node:
                    break
            components.append(sorted(component))

    sys.setrecursionlimit(max(1000, 4 * len(graph) + 100))
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return components


def shortest_circle(graph, start, members):
    """The shortest path start -> ... -> start inside members, as a list of folders."""
    paths = {start: [start]}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for other in sorted(graph.get(node, ())):
            if other == start:
                return paths[node] + [start]
            if other in members and other not in paths:
                paths[other] = paths[node] + [other]
                queue.append(other)
    return [start, start]


def circle_problems(root, includes):
    graph, edges = {}, {}
    for path, number, targets in includes:
        target = nearest(path, targets)
        source_folder = os.path.dirname(rel(root, path))
        target_folder = os.path.dirname(rel(root, target))
        if source_folder != target_folder:
            graph.setdefault(source_folder, set()).add(target_folder)
            edges.setdefault((source_folder, target_folder), []).append(
                f"{rel(root, path)}:{number}: includes {rel(root, target)}")
    problems = []
    for component in strongly_connected(graph):
        if len(component) < 2:
            continue
        members = set(component)
        problems.append("include circle: " + " -> ".join(shortest_circle(graph, component[0], members)))
        for source_folder in component:
            for target_folder in sorted(graph[source_folder] & members):
                problems += ["  " + line for line in edges[(source_folder, target_folder)]]
    if problems:
        problems.append(f"{sum(1 for p in problems if p.startswith('include circle'))} include "
                        "circle(s) between folders")
    return problems


# Comments, and the string and character literals that may hold what looks like one.
LEXEME = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# A definition at file or class scope: "... const ... name[] = "literal" "more";"
CONSTANT = re.compile(r'(?:^|\s)(?:constexpr|const)\s[^=;]*?\b([A-Za-z_]\w*)\s*(?:\[\s*\w*\s*\])?\s*'
                      r'=\s*((?:"(?:\\.|[^"\\])*"\s*)+)$', re.S)
DEFINE = re.compile(r'^\s*#\s*define\s+([A-Za-z_]\w*)\s+((?:"(?:\\.|[^"\\])*"\s*)+)$', re.M)
SCOPE_HEAD = re.compile(r'(?:^|\s)(?:namespace(?:\s[\w:\s]*)?|extern\s+"C"|(?:class|struct|union)\s[^()]*)$')
LITERAL = re.compile(r'"((?:\\.|[^"\\])*)"')


def without_comments(text):
    def blank(match):
        lexeme = match.group(0)
        return lexeme if lexeme[0] in "\"'" else " " + "\n" * lexeme.count("\n")
    return LEXEME.sub(blank, text)


def line_of(code, index):
    return code.count("\n", 0, index) + 1


def literal_value(literals):
    return "".join(LITERAL.findall(literals))


def scoped_statements(code):
    """Yields (statement, line) for each statement at file, namespace or class scope."""
    depth_is_scope = []  # one entry per open brace: whether it opens a namespace or class
    start = 0
    for match in re.finditer(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|[{};]|^\s*#[^\n]*', code, re.M):
        token = match.group(0)
        if token[0] in "\"'":
            continue
        if token.lstrip().startswith("#"):
            start = match.end()
            continue
        statement = code[start:match.start()]
        in_scope = all(depth_is_scope)
        if token == "{":
            depth_is_scope.append(in_scope and bool(SCOPE_HEAD.search(statement.strip())))
        elif token == "}":
            if depth_is_scope:
                depth_is_scope.pop()
        elif in_scope:
            yield statement, line_of(code, start + len(statement) - len(statement.lstrip()))
        start = match.end()


def constant_definitions(root, files):
    """Yields (value, "file:line: name") for every string constant the sources define."""
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as source:
            code = without_comments(source.read())
        for match in DEFINE.finditer(code):
            place = f"{rel(root, path)}:{line_of(code, match.start())}: {match.group(1)}"
            yield literal_value(match.group(2)), place
        for statement, line in scoped_statements(code):
            match = CONSTANT.search(statement.strip())
            if match:
                yield literal_value(match.group(2)), f"{rel(root, path)}:{line}: {match.group(1)}"


def duplicate_problems(root, files):
    places = {}
    for value, place in constant_definitions(root, files):
        if value:
            places.setdefault(value, []).append(place)
    problems = []
    for value, where in sorted(places.items()):
        if len(where) < 2:
            continue
        allowed = ALLOWED_TWICE.get(value)
        if allowed and {place.split(":")[0] for place in where} <= allowed[0]:
            continue
        problems.append(f'"{value}" is defined {len(where)} times; define it once and include that:')
        problems += ["  " + place for place in where]
    if problems:
        problems.append(f"{sum(1 for p in problems if not p.startswith('  '))} string value(s) "
                        "defined more than once")
    return problems


# A constant's name as this code spells one: kName, SR_Name, a macro in capitals; not a plain
# lowerCamel name. A field's default ("format = ...") is a definition of the duplicate rule but
# names nothing others should use.
CONSTANT_NAME = re.compile(r'^(?:k(?:[A-Z0-9_]|i[A-Z])[A-Za-z0-9_]*|[A-Z][A-Za-z0-9]*_[A-Za-z0-9_]*|[A-Z][A-Z0-9_]*)$')
# String literals, adjacent ones together, and character literals (skipped, so that a quote
# inside one opens no string).
LITERAL_RUN = re.compile(r'(?:"(?:\\.|[^"\\\n])*"\s*)+|\'(?:\\.|[^\'\\\n])*\'')
INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include[^\n]*', re.M)


def bare_name_problems(root, files):
    defined = {}
    for value, place in constant_definitions(root, files):
        path, _, name = place.split(":", 2)
        if value and not re.search(r"\s", value) and CONSTANT_NAME.match(name.strip()):
            defined.setdefault(value, {}).setdefault(path, name.strip())
    problems = []
    for path in files:
        own = rel(root, path)
        with open(path, encoding="utf-8", errors="replace") as source:
            code = INCLUDE_LINE.sub("", without_comments(source.read()))
        for match in LITERAL_RUN.finditer(code):
            if match.group(0)[0] != '"':
                continue
            value = literal_value(match.group(0))
            owners = defined.get(value)
            if not owners or own in owners or own in SPELLED_ALIKE.get(value, ((),))[0] \
                    or own in ALLOWED_TWICE.get(value, ((),))[0]:
                continue
            names = ", ".join(f"{name} ({where})" for where, name in sorted(owners.items()))
            problems.append(f'{own}:{line_of(code, match.start())}: "{value}" is spelled out; use {names}')
    if problems:
        problems.append(f"{len(problems)} defined name(s) spelled out as bare strings")
    return problems


def ambiguous_include_problems(root):
    """Every quoted include names exactly one file of this tree: the include spelling script
    checks it. A fixture tree handed in by the script's own tests is not checked this way."""
    own_top = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    if root != own_top:
        return []
    spelling = subprocess.run([sys.executable, os.path.join(own_top, "scripts/rewrite-includes.py"),
                               "--check"], capture_output=True, text=True)
    if spelling.returncode == 0:
        return []
    return (spelling.stdout + spelling.stderr).splitlines() or ["rewrite-includes.py --check failed"]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = collect_sources(root)
    includes = list(includes_of(root, files, index_by_suffix(root, files)))
    problems = (layering_problems(root, includes) + circle_problems(root, includes)
                + duplicate_problems(root, files) + bare_name_problems(root, files)
                + ambiguous_include_problems(root))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
