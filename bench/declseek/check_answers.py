#!/usr/bin/env python3
"""Checks the unit finder's index against the Pascal sources it was built from.

For a fixed list of well-known names, every answer of `declseek-index search` (each of the four
kinds) is compared with an independent scan of the same trees: this script finds each indexed
unit's file and include files by its own simpler rule (the unit's file by name, preferring the
machine's OS and CPU folders and skipping other targets' folders; an include file beside the file
that includes it, else anywhere in the same package), replaces its {$define NAME:=VALUE} macros,
and looks for the declarations in their lines with its own regular expressions. Where the machine has the compiler's own units (Debian:
fp-units-*), it also compares the index's units with them. Last, the time of a search beside
`grep -rliE` over the same trees.

    bench/declseek/check_answers.py [--index build/bin/Data/Uses.dat]
                                    [--tool build/bin/declseek-index] [--repeat 5]

Exit code 0 when every answer agrees, 1 otherwise.
"""
import argparse
import glob
import os
import platform
import re
import sqlite3
import statistics
import subprocess
import sys
import time

# Classes and records, functions and procedures of the run-time library, the FCL and the LCL.
KEYWORDS = [
    "TObject", "TStringList", "TStrings", "TList", "TFPList", "TThread", "TStream",
    "TFileStream", "TMemoryStream", "TStringStream", "TComponent", "TPersistent", "TCollection",
    "Exception", "EConvertError", "TEncoding", "TFPGList", "TDictionary", "TRect", "TPoint",
    "TDateTime", "TFormatSettings", "TSearchRec", "TIniFile", "TRegistry", "TProcess",
    "TJSONObject", "TXMLDocument", "TDataSet", "TSQLQuery", "TForm", "TButton", "TEdit",
    "TLabel", "TApplication", "TBitmap", "TCanvas", "TTimer",
    "Format", "IntToStr", "StrToInt", "StrToIntDef", "FileExists", "ExtractFileName", "Trim",
    "UpperCase", "Now", "FormatDateTime", "IncludeTrailingPathDelimiter", "GetTempDir",
    "ReplaceStr", "SameText", "MessageDlg", "Pos",
    "FreeAndNil", "ShowMessage", "Sleep", "RaiseLastOSError", "Randomize", "Halt",
]
KINDS = ["all", "class", "function", "procedure"]

# Folders of the other targets: operating systems, processors, LCL widget sets; and of no unit.
OTHER_OSES = {
    "aix", "amiga", "amicommon", "android", "aros", "atari", "beos", "bsd", "darwin",
    "dragonfly", "embedded", "emx", "freebsd", "gba", "go32v2", "haiku", "ios", "iphonesim",
    "java", "macos", "macosclassic", "morphos", "msdos", "nativent", "nds", "netbsd",
    "netware", "netwlibc", "openbsd", "os2", "os2commn", "palmos", "qnx", "solaris", "symbian",
    "watcom", "wii", "win", "win16", "win32", "win64", "winall", "wince", "windows", "wasi",
}
OTHER_CPUS = {
    "aarch64", "arm", "avr", "i386", "i8086", "jvm", "m68k", "mips", "mipsel", "mips64",
    "powerpc", "powerpc64", "riscv32", "riscv64", "sparc", "sparc64", "sparcgen", "wasm32",
    "xtensa", "z80",
}
OTHER_WIDGET_SETS = {"carbon", "cocoa", "customdrawn", "fpgui", "gtk", "gtk3", "mui", "nogui",
                     "qt", "qt5"}
NO_UNITS = {"tests", "test", "examples", "example", "demo", "demos", "fpmake"}
PASCAL = (".pp", ".pas", ".p", ".inc", ".lpr")


def machine():
    cpu = {"amd64": "x86_64", "arm64": "aarch64", "i686": "i386"}.get(
        platform.machine().lower(), platform.machine().lower())
    return cpu, platform.system().lower()


def newest(pattern):
    def version(path):
        return [int(p) for p in re.findall(r"\d+", os.path.basename(path))]
    found = sorted(glob.glob(pattern), key=version)
    return os.path.dirname(found[-1]) if found else None


def other_target(path, root, widget_sets):
    parts = os.path.relpath(path, root).lower().split(os.sep)[:-1]
    cpu, os_name = machine()
    skip = (OTHER_OSES | OTHER_CPUS | NO_UNITS | (OTHER_WIDGET_SETS if widget_sets else set())
            ) - {cpu, os_name}
    return any(part in skip for part in parts)


def rank(path):
    cpu, os_name = machine()
    parts = path.lower().split(os.sep)
    return (0 if os_name in parts else 1 if "unix" in parts else 2 if cpu in parts else 3,
            len(parts), path)


class Tree:
    """The Pascal files of one tree's areas, by lower-case name, other targets' folders left out;
    a unit is looked for area by area."""

    def __init__(self, root, areas, widget_sets=False):
        self.root = root
        self.files = {}  # lower-case name → paths, area by area, the target's folders first
        for area in areas:
            found = {}
            for folder, _, names in os.walk(os.path.join(root, area)):
                for name in names:
                    path = os.path.join(folder, name)
                    if name.lower().endswith(PASCAL) and not other_target(path, root,
                                                                          widget_sets):
                        found.setdefault(name.lower(), []).append(path)
            for name, paths in found.items():
                self.files.setdefault(name, []).extend(sorted(paths, key=rank))

    def package(self, path):
        """The folder a file's package lies in: rtl, packages/X, lcl, components/X."""
        parts = os.path.relpath(path, self.root).split(os.sep)
        depth = 1 if parts[0] in ("rtl", "lcl") else 2
        return os.path.join(self.root, *parts[:depth])

    def unit_file(self, unit):
        for ext in (".pp", ".pas", ".p"):
            if self.files.get(unit.lower() + ext):
                return self.files[unit.lower() + ext][0]
        return None

    def include(self, name, includer, unit_file):
        name = name.replace("\\", "/")
        names = [name] + ([name + ext for ext in (".inc", ".pp", ".pas")]
                          if not os.path.splitext(name)[1] else [])
        for folder in (os.path.dirname(includer), os.path.dirname(unit_file)):
            for candidate in names:
                for spelt in (candidate, candidate.lower()):
                    path = os.path.normpath(os.path.join(folder, spelt))
                    if os.path.isfile(path):
                        return path
        package = self.package(unit_file)
        for candidate in names:
            for path in self.files.get(os.path.basename(candidate).lower(), []):
                if path.startswith(package + os.sep):
                    return path
        return None


INCLUDE = re.compile(
    r"//[^\n]*|'[^'\n]*'|\{\$(?:i|include)\s+([^}]+)\}|\(\*\$(?:i|include)\s+(.+?)\*\)"
    r"|\{[^}]*\}|\(\*.*?\*\)", re.IGNORECASE | re.DOTALL)


def read(path, cache={}):
    if path not in cache:
        with open(path, "rb") as f:
            data = f.read()
        try:
            cache[path] = data.decode("utf-8-sig")
        except UnicodeDecodeError:
            cache[path] = data.decode("gbk", errors="replace")
    return cache[path]


def unit_text(tree, path):
    """The unit with its include files in place, each once."""
    used = set()

    def expand(file, depth):
        used.add(file)
        text = read(file)
        out, pos = [], 0
        for match in INCLUDE.finditer(text):
            name = (match.group(1) or match.group(2) or "").strip().strip("'")
            if not name or name.startswith("%"):
                continue
            found = tree.include(name, file, path)
            if found and found not in used and depth < 32:
                out.append(text[pos:match.start()])
                out.append(expand(found, depth + 1))
                pos = match.end()
        out.append(text[pos:])
        return "".join(out)
    return expand(path, 0)


MACRO = re.compile(r"\{\$define\s+(\w+)\s*:=([^}]*)\}|\(\*\$define\s+(\w+)\s*:=(.*?)\*\)",
                   re.IGNORECASE | re.DOTALL)


def with_macros(text):
    """The text, and each line that uses a {$define NAME:=VALUE} macro as the compiler reads it."""
    macros = {}
    for match in MACRO.finditer(text):
        name, value = match.group(1, 2) if match.group(1) else match.group(3, 4)
        macros[name.lower()] = value.strip()
    if not macros:
        return text
    used = re.compile(r"\b(?:" + "|".join(map(re.escape, macros)) + r")\b", re.IGNORECASE)
    lines = []
    for line in text.splitlines():
        lines.append(line)
        for _ in range(4):
            line = used.sub(lambda m: macros[m.group(0).lower()], line)
        lines.append(line)
    return "\n".join(lines)


def declarations(text, keywords):
    """(keyword, kind) pairs the text declares: "K = ", "function K(", "procedure K(", with the
    sources' own blanks, tabs, line ends and generic parameters allowed."""
    found = set()
    lower = {k: k.lower() for k in keywords}
    # Longest first: a declared name never starts inside another one, nor ends where a longer
    # one goes on ("Format" is not declared where "FormatDateTime" stands).
    candidates = re.compile("|".join(re.escape(k) for k in sorted(keywords, key=len, reverse=True)),
                            re.IGNORECASE | re.ASCII)
    for line in text.splitlines():
        if "=" not in line and "(" not in line:
            continue
        for keyword in {m.group(0).lower() for m in candidates.finditer(line)}:
            name = re.escape(keyword)
            generic = r"(?:<[\w\s,.:]*>)?"
            flags = re.IGNORECASE | re.ASCII
            if re.search(r"(?:^|[ \t])" + name + generic + r"[ \t]*=", line, flags):
                found.add((keyword, "class"))
            for kind in ("function", "procedure"):
                if re.search(kind + r"[ \t]+" + name + generic + r"[ \t]*\(", line, flags):
                    found.add((keyword, kind))
    return {(k, kind) for k in keywords for kind in ("class", "function", "procedure")
            if (lower[k], kind) in found}


def search(tool, index, keyword, kind):
    run = subprocess.run([tool, "search", keyword, "--type", kind, "--db", index],
                         capture_output=True, text=True)
    if run.returncode == 2:
        sys.exit(run.stderr)
    return [] if run.returncode == 1 else run.stdout.split()


def median_ms(command, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(command, capture_output=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "..", "build", "bin")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--index", default=os.path.join(build, "Data", "Uses.dat"))
    parser.add_argument("--tool", default=os.path.join(build, "declseek-index"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    fpc = newest("/usr/share/fpcsrc/*/rtl")
    lazarus = newest("/usr/lib/lazarus/*/lcl") or newest("/usr/share/lazarus/*/lcl")
    if not fpc:
        sys.exit("no Free Pascal sources in /usr/share/fpcsrc (Debian: fpc-source)")
    # The LCL and the packages it needs; Free Pascal's run-time library, then its packages.
    laz_areas = ["lcl", "components/lazutils", "components/freetype", "packager/registration"]
    trees = [Tree(lazarus, laz_areas, widget_sets=True)] if lazarus else []
    trees.append(Tree(fpc, ["rtl", "packages"]))  # a Lazarus unit shadows a Free Pascal one
    with sqlite3.connect(f"file:{args.index}?mode=ro", uri=True) as db:
        units = [row[0] for row in db.execute("SELECT FileName FROM T_Uses ORDER BY rowid")]
    print(f"index {args.index}: {len(units)} units; trees: {', '.join(t.root for t in trees)}")

    started = time.perf_counter()
    declared = {}  # lower-case unit → (keyword, kind) pairs
    unfound = []
    for unit in units:
        tree, path = next(((t, t.unit_file(unit)) for t in trees if t.unit_file(unit)),
                          (None, None))
        if not path:
            unfound.append(unit)
            continue
        declared[unit.lower()] = declarations(with_macros(unit_text(tree, path)), KEYWORDS)
    print(f"scanned {len(declared)} units in {time.perf_counter() - started:.1f} s"
          + (f"; no file found for {len(unfound)}: {' '.join(unfound)}" if unfound else ""))

    cpu, os_name = machine()
    compiled = glob.glob(f"/usr/lib/*/fpc/*/units/{cpu}-{os_name}")
    if compiled:
        ppu = {os.path.basename(p)[:-4].lower()
               for p in glob.glob(os.path.join(compiled[0], "*", "*.ppu"))}
        fpc_units = {u.lower() for u in units if trees[-1].unit_file(u)}
        print(f"the compiler's units ({compiled[0]}): {len(ppu)}; of them not indexed: "
              f"{' '.join(sorted(ppu - fpc_units)) or 'none'}; indexed Free Pascal units the "
              f"installed fp-units-* packages do not hold: {len(fpc_units - ppu)}")

    failures = 0
    print(f"\n{'keyword':<30} {'kind':<9} {'index answer':<60} check")
    for keyword in KEYWORDS:
        for kind in KINDS:
            kinds = {"class", "function", "procedure"} if kind == "all" else {kind}
            expected = {u for u, pairs in declared.items()
                        if any((keyword, k) in pairs for k in kinds)}
            answer = search(args.tool, args.index, keyword, kind)
            got = {u.lower() for u in answer}
            same = got == expected
            failures += not same
            shown = " ".join(answer) or "-"
            if kind == "all" or not same:
                print(f"{keyword:<30} {kind:<9} {shown[:60]:<60} "
                      + ("ok" if same else f"DIFFERS: index only {sorted(got - expected)}, "
                                           f"scan only {sorted(expected - got)}"))

    print(f"\n{'search (全部)':<30} {'declseek-index':>15} {'grep -rliE':>12}   (median of "
          f"{args.repeat}, milliseconds)")
    roots = [t.root for t in trees]
    for keyword in ["TStringList", "Format", "FreeAndNil", "TObject"]:
        pattern = rf" {keyword} = |function {keyword}\(|procedure {keyword}\("
        tool_ms = median_ms([args.tool, "search", keyword, "--db", args.index], args.repeat)
        grep_ms = median_ms(["grep", "-rliE", pattern] + roots, args.repeat)
        print(f"{keyword:<30} {tool_ms:>15.1f} {grep_ms:>12.1f}")
    print(f"\n{len(KEYWORDS) * len(KINDS) - failures} of {len(KEYWORDS) * len(KINDS)} answers "
          "agree with the scan")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
