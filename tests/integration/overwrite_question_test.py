#!/usr/bin/env python3
"""extract over files a user has edited, on a terminal (a pseudo-terminal; under Wine the
console it shows): each file from before that differs from its entry is asked about, and each
answer (y, n, r, A, N, one that is none of them, an input that ends) does what it says; a file
that holds its entry's bytes is left as it is and never asked about. The dropped form asks too.
  overwrite_question_test.py EMULATOR HOST WRITER   (EMULATOR empty for native programs;
                                                      WRITER is write_named_archive)"""

import os
import shutil
import subprocess
import sys
import tempfile

import terminal_support

emulator, host, writer = sys.argv[1], sys.argv[2], sys.argv[3]
windows = emulator != ""
failures = 0
# A console shows the line without its last space.
PROMPT = b"[y]es, [n]o, [A]ll, [N]one, [r]ename:"
NAMES = ["a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"]


def fail(what):
    global failures
    failures += 1
    print("FAIL: " + what, file=sys.stderr)


def command(*arguments):
    return ([emulator] if windows else []) + [host] + list(arguments)


def on_terminal(arguments, answers):
    """The exit status, what the terminal showed and how many questions were asked."""
    shown = terminal_support.on_terminal(command(*arguments), windows, PROMPT, answers)
    return shown.status, shown.text, shown.asked


def read(path):
    try:
        with open(path, "rb") as opened:
            return opened.read().decode()
    except OSError:
        return "missing"


def edit(folder, names):
    for name in names:
        with open(os.path.join(folder, name), "w") as opened:
            opened.write("edited " + name)


work = tempfile.mkdtemp()
try:
    archive = os.path.join(work, "mod.psarc")
    subprocess.run(([emulator] if windows else []) + [writer, archive, "0"] + NAMES, check=True)
    out = os.path.join(work, "out")
    subprocess.run(command("extract", "-q", archive, out), check=True, stdin=subprocess.DEVNULL)

    # One answer of each kind, and one that is none; --jobs 1 asks in the archive's order.
    edit(out, NAMES[1:])
    status, shown, asked = on_terminal(["extract", "--jobs", "1", archive, out],
                                       ["y", "n", "r", "what", "N"])
    if status != 0:
        fail("answered run: exit %d: %r" % (status, shown))
    if asked != 5:
        fail("answered run: %d questions (4 files and one answer again), want 5: %r" % (asked, shown))
    if b'"a.txt"' in shown:
        fail("a.txt holds its entry's bytes, yet it was asked about: %r" % shown)
    if b"answer y (replace it), n (keep it)" not in shown:
        fail("an answer that is none was not told what to answer: %r" % shown)
    # b: y, c: n, d: r, e: N (after "what"), f kept by that N.
    want = {"a.txt": "a.txt", "b.txt": "b.txt", "c.txt": "edited c.txt",
            "d.txt": "edited d.txt", "d (2).txt": "d.txt", "e.txt": "edited e.txt",
            "f.txt": "edited f.txt"}
    for name, contents in want.items():
        if read(os.path.join(out, name)) != contents:
            fail("after y, n, r, N: %s holds %r, want %r" % (name, read(os.path.join(out, name)),
                                                            contents))
    if b"2 files written, 10 bytes, 1 renamed, 1 replaced, 1 unchanged, 3 skipped" not in shown:
        fail("answered run: no summary of what became of the files: %r" % shown)
    if b'written as "d (2).txt": "d.txt" was there before and is kept' not in shown:
        fail("the entry written beside the kept file was not told: %r" % shown)

    # A: asked once, the rest replaced.
    edit(out, ["a.txt", "b.txt", "c.txt"])
    status, shown, asked = on_terminal(["extract", "--jobs", "1", archive, out], ["A"])
    if status != 0 or asked != 1:
        fail("A: exit %d after %d questions, want 0 after 1: %r" % (status, asked, shown))
    for name in NAMES:
        if read(os.path.join(out, name)) != name:
            fail("after A: %s holds %r" % (name, read(os.path.join(out, name))))
    if read(os.path.join(out, "d (2).txt")) != "d.txt":
        fail("after A: d (2).txt, no entry's file, was touched")

    # The input ends at the first question: that file and the rest are kept and told together,
    # as with no terminal, with status 1.
    edit(out, ["b.txt", "e.txt"])
    status, shown, asked = on_terminal(["extract", "--jobs", "1", archive, out], [None])
    if status != 1 or asked != 1:
        fail("ended input: exit %d after %d questions, want 1 after 1: %r" % (status, asked, shown))
    if b'kept 2 files that were there before and differ from their entries ("b.txt" and 1 more)' \
            not in shown:
        fail("ended input: the kept files were not told: %r" % shown)
    for name in ["b.txt", "e.txt"]:
        if read(os.path.join(out, name)) != "edited " + name:
            fail("ended input: %s was replaced" % name)

    # The dropped form asks on its console as well, about the folder beside the archive.
    shutil.copy(archive, os.path.join(work, "dropped.psarc"))
    beside = os.path.join(work, "dropped")
    subprocess.run(command("-q", "extract", os.path.join(work, "dropped.psarc"), beside),
                   check=True, stdin=subprocess.DEVNULL)
    edit(beside, ["f.txt"])
    status, shown, asked = on_terminal([os.path.join(work, "dropped.psarc")], ["y"])
    if status != 0 or asked != 1 or read(os.path.join(beside, "f.txt")) != "f.txt":
        fail("dropped: exit %d after %d questions, f.txt %r: %r" % (
            status, asked, read(os.path.join(beside, "f.txt")), shown))
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures == 0:
    print("overwrite question: all as expected")
sys.exit(1 if failures else 0)
