#!/usr/bin/env python3
"""Runs the examples of documentation pages, as a reader would.

Usage:
    doc_examples.py --source SRC --build BUILD PAGE.md...   run every example
    doc_examples.py --source SRC --list PAGE.md...          what runs and what is marked

Every fenced block whose language is `yaml`, `sh` or `bash` is an example.
An example runs unless its fence says why it cannot run here. What follows
the language in the fence's info string (Markdown shows only the language)
is a list of markers separated by ";":

    ```sh not-run: needs a Slurm cluster
    ```yaml fragment: world; cut: max_time: 400000 => max_time: 30

Markers:
    not-run: REASON    not run here, for the reason given (required; it runs to the
                       end of the info string, so it comes last)
    exit: N            the example ends with exit status N (default 0)
    cut: OLD => NEW    OLD replaced by NEW before the example runs, to keep a
                       run short (fewer runs, a shorter max_time); any number
    fragment: CONTEXT  yaml: a part of a scenario, flown inside
                       tests/docs/contexts/CONTEXT.yaml. Where that file has a
                       line "@fragment", the block's lines go there with the
                       line's indentation; otherwise each top-level key of the
                       block replaces the context's key of that name. A fragment
                       must be accepted and fly; its expectations are not
                       judged (exit 0 or 1), and no script action may be refused
    each-line          yaml fragment: every line is an alternative of its own
    continues          yaml fragment: the page's previous yaml block goes before it
    excerpt-of: PATH   yaml: every line (comments and spacing aside) appears, in
                       this order, in PATH of the source tree, which is flown
    runs: N            campaign file: runs flown (default 2)
    output             (on a block of any language) shows what the page's last
                       sh block printed: lines compare in order, a line "..."
                       stands for any number of lines and "…" for any text
                       within a line; trailing spaces do not count
    compare: FILE      json: shows FILE, written by the page's sh blocks; numbers
                       agree to the decimals shown, a list element "..." stands
                       for the rest of the list, keys not shown are not compared
    ignore: KEY,...    with compare: keys whose values depend on the machine

A yaml block with no marker is a whole scenario (flown with `vantor run`,
its expectations must hold) or, when it has a `parameters:` key, a campaign
file (flown with `vantor campaign`, its pass rate must hold).

The examples of one page run in order in one scratch folder that looks like
the source tree (its folders linked, build/default the build folder, the
build's vantor on PATH, VANTOR_MODULES and VANTOR_DATA unset), so the
commands run as the page prints them. A failing example is reported with
the page and the line of its fence.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

RUN_LANGUAGES = {"yaml", "sh", "bash"}
KNOWN_MARKERS = {"not-run", "exit", "cut", "fragment", "each-line", "continues", "excerpt-of", "runs", "output",
                 "compare", "ignore"}
TIMEOUT_S = 900
FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})(.*)$")


class ExampleError(Exception):
    pass


class Block:
    def __init__(self, page, line, language, markers, text):
        self.page = page
        self.line = line  # of the opening fence, from 1
        self.language = language
        self.markers = markers  # list of (name, argument or None)
        self.text = text

    def where(self):
        return f"{self.page}:{self.line}"

    def marker(self, name):
        for key, value in self.markers:
            if key == name:
                return value if value is not None else True
        return None

    def all(self, name):
        return [value for key, value in self.markers if key == name]


def parse_markers(info, where):
    markers = []
    # A reason is free text to the end of the info string, ";" and all.
    info, sep, reason = info.partition("not-run:")
    if sep:
        markers.append(("not-run", reason.strip() or None))
        if not reason.strip():
            raise ExampleError(f"{where}: the marker \"not-run\" needs a reason, e.g. \"not-run: needs a cluster\"")
    for item in filter(None, (part.strip() for part in info.split(";"))):
        name, sep, argument = item.partition(":")
        name = name.strip()
        if name not in KNOWN_MARKERS:
            raise ExampleError(f"{where}: unknown marker \"{name}\" (known: {', '.join(sorted(KNOWN_MARKERS))})")
        argument = argument.strip() if sep else None
        if name in ("not-run", "fragment", "excerpt-of", "compare", "cut", "exit", "runs") and not argument:
            raise ExampleError(f"{where}: the marker \"{name}\" needs an argument, e.g. \"{name}: ...\"")
        markers.append((name, argument))
    return markers


def read_blocks(page, shown_as):
    blocks = []
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, fence, info = m.groups()
        start = i + 1
        body = []
        i += 1
        while i < len(lines) and not re.match(r"^\s*" + re.escape(fence[0]) + "{" + str(len(fence)) + r",}\s*$",
                                              lines[i]):
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i].lstrip())
            i += 1
        if i == len(lines):
            raise ExampleError(f"{shown_as}:{start}: the block is never closed")
        i += 1
        words = info.strip().split(None, 1)
        language = words[0].lower() if words else ""
        where = f"{shown_as}:{start}"
        markers = parse_markers(words[1] if len(words) > 1 else "", where)
        blocks.append(Block(shown_as, start, language, markers, "\n".join(body) + "\n"))
    return blocks


def disposition(block):
    """What happens to a block: (kind, detail)."""
    reason = block.marker("not-run")
    if reason:
        return "marked", reason
    if block.marker("output"):
        return "output", None
    if block.marker("compare"):
        return "compare", block.marker("compare")
    if block.language not in RUN_LANGUAGES:
        return "text", None
    if block.language in ("sh", "bash"):
        return "sh", None
    if block.marker("excerpt-of"):
        return "excerpt", block.marker("excerpt-of")
    if block.marker("fragment"):
        return "fragment", block.marker("fragment")
    if re.search(r"^parameters:", block.text, re.M):
        return "campaign", None
    return "scenario", None


def apply_cuts(block, text):
    for cut in block.all("cut"):
        old, sep, new = cut.partition("=>")
        old, new = old.strip(), new.strip()
        if not sep or not old:
            raise ExampleError(f"{block.where()}: write a cut as \"cut: OLD => NEW\"")
        if old not in text:
            raise ExampleError(f"{block.where()}: the cut \"{old}\" is not in the example any more")
        text = text.replace(old, new)
    return text


def expected_exit(block):
    value = block.marker("exit")
    if value is None:
        return 0
    try:
        return int(value)
    except ValueError:
        raise ExampleError(f"{block.where()}: exit wants a number, not \"{value}\"")


def tracked_top_level(source):
    """The source tree's own files and folders: what git tracks when it can
    say, so that what a reader's commands left there (frames, campaign
    folders) is neither linked nor written through."""
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, check=True).stdout.decode()
        names = {line.split("/")[0] for line in listed.split("\n") if line}
        if names:
            return sorted(names)
    except (OSError, subprocess.CalledProcessError):
        pass
    return sorted(os.listdir(source))


class Page:
    """The scratch folder of one page and what its examples left there."""

    def __init__(self, source, build, scratch):
        self.source = source
        self.build = build
        self.scratch = scratch
        self.last_output = None
        self.last_yaml = None
        if os.path.lexists(scratch):
            shutil.rmtree(scratch)
        os.makedirs(os.path.join(scratch, "build"))
        for name in tracked_top_level(source):
            if name not in ("build", ".git"):
                os.symlink(os.path.join(source, name), os.path.join(scratch, name))
        os.symlink(build, os.path.join(scratch, "build", "default"))
        os.makedirs(os.path.join(scratch, "examples"))
        self.env = dict(os.environ)
        for name in ("VANTOR_MODULES", "VANTOR_DATA", "VANTOR_PLOT_SCRIPT"):
            self.env.pop(name, None)
        self.env["PATH"] = os.path.join(build, "vantor") + os.pathsep + self.env.get("PATH", "")

    def run(self, block, argv, shell=False):
        try:
            done = subprocess.run(argv, cwd=self.scratch, env=self.env, shell=shell, executable="/bin/bash"
                                  if shell else None, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, timeout=TIMEOUT_S)
        except subprocess.TimeoutExpired:
            raise ExampleError(f"{block.where()}: still running after {TIMEOUT_S} s")
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def example_file(self, block, suffix, text):
        name = re.sub(r"[^A-Za-z0-9]+", "-", block.page).strip("-") + f"-{block.line}{suffix}.yaml"
        path = os.path.join(self.scratch, "examples", name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path


def fail_with(block, what, output):
    tail = "\n".join(output.rstrip().split("\n")[-25:])
    raise ExampleError(f"{block.where()}: {what}\n{tail}")


def refused_lines(output):
    return [line for line in output.split("\n") if ": refused: " in line or re.search(r" refused: ", line)]


def fly(page, block, path, allowed_exits, what):
    status, output = page.run(block, ["vantor", "run", path])
    if status not in allowed_exits:
        hint = ""
        if status == 2 and not block.marker("fragment"):
            hint = (" (a part of a scenario needs \"fragment: CONTEXT\"; an example that cannot run here needs "
                    "\"not-run: REASON\")")
        fail_with(block, f"{what} ended with exit status {status}, not {' or '.join(map(str, allowed_exits))}{hint}",
                  output)
    refused = refused_lines(output)
    if refused:
        fail_with(block, f"{what}: a script action was refused", "\n".join(refused))
    return output


def top_level_sections(text):
    """The top-level keys of a YAML text in order, each with its lines."""
    sections, current = [], None
    for line in text.split("\n"):
        m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*):", line)
        if m:
            current = [m.group(1), [line]]
            sections.append(current)
        elif current is not None:
            current[1].append(line)
        elif line.strip() and not line.lstrip().startswith("#"):
            return None  # not a mapping at the top
    return sections


def in_context(page, block, context_name, fragment):
    path = os.path.join(page.source, "tests", "docs", "contexts", context_name + ".yaml")
    if not os.path.isfile(path):
        raise ExampleError(f"{block.where()}: no context tests/docs/contexts/{context_name}.yaml")
    with open(path, encoding="utf-8") as f:
        context = f.read()
    slot = re.search(r"^([ \t]*)@fragment[ \t]*$", context, re.M)
    if slot:
        indent = slot.group(1)
        lines = [indent + line if line.strip() else line for line in fragment.rstrip("\n").split("\n")]
        return context[:slot.start()] + "\n".join(lines) + context[slot.end():]
    ours = top_level_sections(context)
    theirs = top_level_sections(fragment)
    if theirs is None:
        raise ExampleError(f"{block.where()}: the context {context_name} takes top-level keys; this block has none")
    keys = {key for key, _ in theirs}
    merged = [lines for key, lines in ours if key not in keys] + [lines for _, lines in theirs]
    return "\n".join("\n".join(lines) for lines in merged) + "\n"


def run_fragment(page, block):
    text = block.text
    if block.marker("continues"):
        if page.last_yaml is None:
            raise ExampleError(f"{block.where()}: \"continues\" but no yaml block comes before it on the page")
        text = page.last_yaml + text
    text = apply_cuts(block, text)
    if block.marker("each-line"):
        parts = [line for line in text.split("\n") if line.strip() and not line.lstrip().startswith("#")]
    else:
        parts = [text]
    for index, part in enumerate(parts):
        scenario = in_context(page, block, block.marker("fragment"), part)
        path = page.example_file(block, f"-{index + 1}" if len(parts) > 1 else "", scenario)
        fly(page, block, path, (0, 1), f"the fragment in the context {block.marker('fragment')}")


def normalise(line):
    line = re.sub(r"\s+#.*$", "", line) if not line.lstrip().startswith("#") else ""
    return " ".join(line.split())


def check_excerpt(page, block):
    target = os.path.join(page.source, block.marker("excerpt-of"))
    if not os.path.isfile(target):
        raise ExampleError(f"{block.where()}: excerpt of a file that does not exist: {block.marker('excerpt-of')}")
    with open(target, encoding="utf-8") as f:
        whole = [normalise(line) for line in f]
    at = 0
    for line in block.text.split("\n"):
        wanted = normalise(line)
        if not wanted:
            continue
        while at < len(whole) and whole[at] != wanted:
            at += 1
        if at == len(whole):
            raise ExampleError(f"{block.where()}: the excerpt differs from {block.marker('excerpt-of')}: "
                               f"\"{line.strip()}\" is not there (or not in this order)")
        at += 1
    fly(page, block, target, (expected_exit(block),), block.marker("excerpt-of"))


def run_campaign(page, block):
    text = apply_cuts(block, block.text)
    path = page.example_file(block, "-campaign", text)
    runs = block.marker("runs") or "2"
    out = path[:-len(".yaml")]
    status, output = page.run(block, ["vantor", "campaign", path, "--runs", runs, "-j", "2", "--no-plots",
                                      "--quiet", "--out", out])
    if status != expected_exit(block):
        fail_with(block, f"the campaign ({runs} runs) ended with exit status {status}", output)


def run_sh(page, block):
    script = "set -eo pipefail\n" + apply_cuts(block, block.text)
    status, output = page.run(block, script, shell=True)
    if status != expected_exit(block):
        fail_with(block, f"the commands ended with exit status {status}, not {expected_exit(block)} (an example "
                  "that cannot run here needs \"not-run: REASON\" in its fence)", output)
    refused = refused_lines(output)
    if refused:
        fail_with(block, "a script action was refused", "\n".join(refused))
    page.last_output = output


def line_matches(pattern, line):
    parts = pattern.rstrip().split("…")
    return re.fullmatch(".*".join(re.escape(p) for p in parts), line.rstrip()) is not None


def output_matches(wanted, actual):
    """Lines in order; "..." stands for any number of lines."""
    if not wanted:
        return not actual
    if wanted[0].strip() == "...":
        return any(output_matches(wanted[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and line_matches(wanted[0], actual[0]) and output_matches(wanted[1:], actual[1:])


def check_output(page, block):
    if page.last_output is None:
        raise ExampleError(f"{block.where()}: an output block with no sh block before it on the page")
    wanted = block.text.rstrip("\n").split("\n")
    actual = page.last_output.rstrip("\n").split("\n")
    if not output_matches(wanted, actual):
        raise ExampleError(f"{block.where()}: the output shown differs from what the commands print now:\n"
                           + page.last_output.rstrip())


class Number:
    """A number of the page as written, so that it compares to its decimals."""

    def __init__(self, text):
        self.text = text
        self.value = float(text)
        mantissa = text.lower().split("e")[0]
        exponent = int(text.lower().split("e")[1]) if "e" in text.lower() else 0
        decimals = len(mantissa.split(".")[1]) if "." in mantissa else 0
        self.tolerance = 0.5 * 10 ** (exponent - decimals) * (1 + 1e-9)


def compare_json(shown, actual, path, ignored):
    if isinstance(shown, dict):
        if not isinstance(actual, dict):
            return f"{path}: an object is shown, the file has {json.dumps(actual)[:60]}"
        for key, value in shown.items():
            if key not in actual:
                return f"{path}.{key}: shown but not in the file"
            if key in ignored:
                continue
            problem = compare_json(value, actual[key], f"{path}.{key}", ignored)
            if problem:
                return problem
        return None
    if isinstance(shown, list):
        if not isinstance(actual, list):
            return f"{path}: a list is shown, the file has {json.dumps(actual)[:60]}"
        for i, value in enumerate(shown):
            if value == "...":
                return None
            if i >= len(actual):
                return f"{path}[{i}]: shown but the file's list has {len(actual)} elements"
            problem = compare_json(value, actual[i], f"{path}[{i}]", ignored)
            if problem:
                return problem
        if len(actual) != len(shown):
            return f"{path}: {len(shown)} elements shown, the file has {len(actual)} (end the list with \"...\")"
        return None
    if isinstance(shown, Number):
        if isinstance(actual, bool) or not isinstance(actual, (int, float)) or \
                abs(actual - shown.value) > shown.tolerance:
            return f"{path}: {shown.text} shown, the file has {actual}"
        return None
    if shown != actual:
        return f"{path}: {json.dumps(shown)} shown, the file has {json.dumps(actual)}"
    return None


def check_compare(page, block):
    target = os.path.join(page.scratch, block.marker("compare"))
    if not os.path.isfile(target):
        raise ExampleError(f"{block.where()}: the page's commands wrote no {block.marker('compare')}")
    try:
        shown = json.loads(block.text, parse_float=Number, parse_int=Number)
    except ValueError as error:
        raise ExampleError(f"{block.where()}: the block is not JSON: {error}")
    with open(target, encoding="utf-8") as f:
        actual = json.load(f)
    ignored = {key.strip() for key in (block.marker("ignore") or "").split(",") if key.strip()}
    problem = compare_json(shown, actual, "", ignored)
    if problem:
        raise ExampleError(f"{block.where()}: the example differs from {block.marker('compare')}: {problem}")


def run_block(page, block):
    kind, _ = disposition(block)
    if kind == "sh":
        run_sh(page, block)
    elif kind == "scenario":
        text = apply_cuts(block, block.text)
        fly(page, block, page.example_file(block, "", text), (expected_exit(block),), "the scenario")
    elif kind == "campaign":
        run_campaign(page, block)
    elif kind == "fragment":
        run_fragment(page, block)
    elif kind == "excerpt":
        check_excerpt(page, block)
    elif kind == "output":
        check_output(page, block)
    elif kind == "compare":
        check_compare(page, block)
    if block.language == "yaml":
        page.last_yaml = block.text


def shown_name(page, source):
    path = os.path.relpath(os.path.abspath(page), source)
    return page if path.startswith("..") else path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--build", help="the build folder (with vantor/vantor and modules/)")
    parser.add_argument("--scratch", help="folder for the pages' scratch folders (default: a temporary one)")
    parser.add_argument("--list", action="store_true", help="list the examples and what happens to each")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    source = os.path.abspath(args.source)

    failures = 0
    totals = {}
    for page_file in args.pages:
        name = shown_name(page_file, source)
        try:
            blocks = read_blocks(page_file, name)
        except ExampleError as error:
            print(f"FAIL {error}")
            failures += 1
            continue
        examples = [b for b in blocks if disposition(b)[0] != "text"]
        for block in examples:
            kind, detail = disposition(block)
            totals[kind] = totals.get(kind, 0) + 1
            if args.list:
                print(f"{block.where()}: {block.language or '-'} {kind}" + (f": {detail}" if detail else ""))
        if args.list:
            continue
        if not args.build:
            parser.error("--build is needed to run the examples")
        scratch_root = args.scratch or tempfile.mkdtemp(prefix="doc-examples-")
        page = Page(source, os.path.abspath(args.build),
                    os.path.join(scratch_root, re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-")))
        for block in examples:
            kind, detail = disposition(block)
            if kind == "marked":
                print(f"  not run {block.where()}: {detail}")
                continue
            try:
                started = time.monotonic()
                run_block(page, block)
                print(f"  ok      {block.where()}: {kind}, {time.monotonic() - started:.1f} s")
            except ExampleError as error:
                print(f"FAIL {error}")
                failures += 1
        if not args.scratch:
            shutil.rmtree(scratch_root, ignore_errors=True)
    ran = sum(n for kind, n in totals.items() if kind != "marked")
    print(f"{ran} examples checked, {totals.get('marked', 0)} marked not-run"
          + (f" ({', '.join(f'{k} {n}' for k, n in sorted(totals.items()) if k != 'marked')})" if ran else ""))
    if failures:
        print(f"{failures} examples failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
