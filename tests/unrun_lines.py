"""Reports the lines of src/ and of the listing module's files that no
test ran, and the lines of src/ whose branches the tests did not take
every way, and fails where one of them is not in the list of those no test
on Linux can run (tests/unrun_lines.txt), or where an entry of that list
names none of them (the line was removed, or a test runs it now).

usage: python3 unrun_lines.py LIST GCOVR_JSON TRACE_FOLDER MODULE...

GCOVR_JSON is gcovr's --json report of src/; TRACE_FOLDER holds CMake's
json-v1 traces of the MODULE files (--trace-source), one file a
configuration.
"""
import json
import os
import re
import sys


def short_name(function):
    """`ns::name(args) const` or `name(args)` -> `name`."""
    return function.replace("(anonymous namespace)::", "").split("(")[0].split("::")[-1].strip()


def unrun_in_sources(report):
    """(file, function, line number, text) of each line no test ran; of
    each line run with a branch never taken, (file, function, line number,
    text, taken, all); and the branches of the lines run, [taken, all]."""
    lines, branches, counts = [], [], [0, 0]
    for entry in json.load(open(report))["files"]:
        path = entry["file"]
        text = open(path).read().split("\n")
        starts = sorted((f["lineno"], short_name(f["name"])) for f in entry["functions"])
        for line in entry["lines"]:
            number = line["line_number"]
            if line["gcovr/noncode"] or line["gcovr/excluded"]:
                continue
            function = "-"
            for start, name in starts:
                if start <= number:
                    function = name
            if line["count"] == 0:
                lines.append((path, function, number, text[number - 1].strip()))
            elif line["branches"]:
                taken = sum(1 for b in line["branches"] if b["count"] > 0)
                counts[0] += taken
                counts[1] += len(line["branches"])
                if taken < len(line["branches"]):
                    branches.append((path, function, number, text[number - 1].strip(), taken, len(line["branches"])))
    return lines, branches, counts


def command_starts(text):
    """Line number and name of each command of a CMake file: an identifier
    and "(" outside every argument, comment and bracket."""
    starts, depth, line, i = [], 0, 1, 0
    while i < len(text):
        c = text[i]
        bracket = re.match(r"#?\[(=*)\[", text[i:])
        if bracket:
            end = text.find("]" + bracket.group(1) + "]", i)
            end = len(text) if end < 0 else end
            line += text.count("\n", i, end)
            i = end + len(bracket.group(1)) + 2
            continue
        if c == "#":
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        if c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            line += text.count("\n", i, j)
            i = j + 1
            continue
        if c == "\n":
            line += 1
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif depth == 0:
            command = re.match(r"([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(", text[i:])
            if command:
                starts.append((line, command.group(1).lower()))
                i += len(command.group(1))
                continue
        i += 1
    return starts


def lines_run(traces):
    """The lines each file name's traced commands stand on."""
    run = {}
    for trace in os.listdir(traces):
        for record in open(os.path.join(traces, trace)):
            record = json.loads(record)
            if "file" in record:
                run.setdefault(os.path.basename(record["file"]), set()).add(record["line"])
    return run


def unrun_in_module(module, run):
    text = open(module).read()
    lines = text.split("\n")
    unrun, function = [], "-"
    for number, command in command_starts(text):
        if command == "function":
            function = re.match(r"\s*function\(\s*([A-Za-z0-9_]+)", lines[number - 1]).group(1)
        # The ends of blocks are not commands that run.
        if command.startswith("end"):
            continue
        if number not in run:
            unrun.append((module, function, number, lines[number - 1].strip()))
    return unrun


def entries(path):
    """Each entry: (file, function, line text), and why. The text "*"
    stands for every line of the function; "branches: " and a line's text,
    for the branches of the line that no test takes."""
    found, current = [], None
    for line in open(path):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith((" ", "\t")):
            if current is None:
                sys.exit(f"{path}: a reason before any entry: {line.strip()}")
            current[1].append(line.strip())
            continue
        parts = line.split(": ", 2)
        if len(parts) != 3:
            sys.exit(f"{path}: not FILE: FUNCTION: LINE: {line}")
        current = (tuple(parts), [])
        found.append(current)
    for key, why in found:
        if not why:
            sys.exit(f"{path}: no reason given for {': '.join(key)}")
    return found


def main():
    list_path, report, traces = sys.argv[1:4]
    lines, branches, counts = unrun_in_sources(report)
    run = lines_run(traces)
    unrun = lines
    for module in sys.argv[4:]:
        if os.path.basename(module) not in run:
            sys.exit(f"no trace in {traces} runs {module}: the configurations were not traced")
        unrun += unrun_in_module(module, run[os.path.basename(module)])
    listed = entries(list_path)
    keys = [key for key, _ in listed]
    print("lines no test ran:")
    for path, function, number, text in unrun:
        print(f"  {path}:{number} ({function}): {text}")
    print(f"lines of src/ with branches never taken ({len(branches)}; a line's branches, taken of all):")
    for path, function, number, text, taken, total in branches:
        print(f"  {path}:{number} ({function}): {taken} of {total}: {text}")
    print(f"branches of src/'s lines run: {counts[0]} taken of {counts[1]}")
    unrun += [(path, function, number, "branches: " + text) for path, function, number, text, _, _ in branches]
    failed = False
    whole = {(path, function) for path, function, text in keys if text == "*"}
    used = set()
    for path, function, number, text in unrun:
        key = (path, function, text)
        if (path, function) in whole:
            used.add((path, function, "*"))
        elif key in keys:
            keys.remove(key)  # each entry stands for one line
        else:
            print(f"not run by any test (or not every way), and not in {list_path}: {path}:{number} ({function}): {text}")
            failed = True
    for key in keys:
        if key[2] == "*" and key in used:
            continue
        print(f"in {list_path}, but run by a test or gone: {': '.join(key)}")
        failed = True
    if failed:
        sys.exit(1)
    print(f"every line no test ran, or ran but not every way, is one of the {len(listed)} of {list_path}, each with why")


main()
