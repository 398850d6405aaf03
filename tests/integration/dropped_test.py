#!/usr/bin/env python3
"""The programs as Explorer starts them, on a terminal (under Wine the console Wine shows on it,
a console of the program's own, as Explorer's is): several archives dropped on psarc-host at
once, each extracted beside itself with a summary of its own and one wait for a key at the end;
a folder dropped on psarc-pack, packed beside itself, and made like the archive it was
extracted from when that stands beside it, into a name that takes the place of nothing; either
program started with nothing to do shows its help, and in a console of its own waits for a key
before the window would close. Natively a terminal outlives the program: no wait.
  dropped_test.py EMULATOR HOST PACK WRITER   (EMULATOR empty for native programs; WRITER is
                                               write_named_archive)"""

import os
import shutil
import subprocess
import sys
import tempfile

import terminal_support

emulator, host, pack, writer = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
windows = emulator != ""
failures = 0


def fail(what):
    global failures
    failures += 1
    print("FAIL: " + what, file=sys.stderr)


def run(program, *arguments):
    command = ([emulator] if windows else []) + [program] + list(arguments)
    return terminal_support.on_terminal(command, windows)


work = tempfile.mkdtemp()
try:
    archives = [os.path.join(work, name) for name in ("a1.psarc", "a2.psarc")]
    subprocess.run(([emulator] if windows else []) + [writer, archives[0], "0", "a.txt", "d/b.txt"],
                   check=True)
    shutil.copy(archives[0], archives[1])

    shown = run(host, *archives)
    if shown.status != 0:
        fail("a drop of two archives: exit %d: %r" % (shown.status, shown.text))
    summaries = shown.text.count(b"2 files written into")
    if summaries != 2:
        fail("a drop of two archives: %d summaries, want one each: %r" % (summaries, shown.text))
    for folder in ("a1", "a2"):
        with open(os.path.join(work, folder, "d", "b.txt")) as opened:
            if opened.read() != "d/b.txt":
                fail("a drop of two archives: %s/d/b.txt does not hold its entry" % folder)
    waits = shown.text.count(terminal_support.KEY_WAIT)
    if waits != (1 if windows else 0) or shown.waited != windows:
        fail("a drop of two archives: %d waits for a key (waited: %s): %r" % (waits, shown.waited,
                                                                             shown.text))

    # The folder a1 was extracted from a1.psarc: packed like it, into a1 (2).psarc, it gives
    # a1.psarc's bytes again, and a1.psarc stays.
    shown = run(pack, os.path.join(work, "a1"))
    repacked = os.path.join(work, "a1 (2).psarc")
    if shown.status != 0 or not os.path.exists(repacked):
        fail("a folder dropped on psarc-pack: exit %d: %r" % (shown.status, shown.text))
    elif open(repacked, "rb").read() != open(archives[0], "rb").read():
        fail("the folder packed like the archive it came from is not that archive's bytes")
    if b"packing the folder like" not in shown.text or b"(the original is kept)" not in shown.text:
        fail("the drop on psarc-pack did not say what it packed like: %r" % shown.text)
    if shown.waited != windows:
        fail("a folder dropped on psarc-pack: waited for a key: %s: %r" % (shown.waited, shown.text))
    # A folder of its own: into a new archive beside it.
    os.makedirs(os.path.join(work, "mod", "d"))
    with open(os.path.join(work, "mod", "d", "x.txt"), "w") as opened:
        opened.write("mine")
    shown = run(pack, os.path.join(work, "mod"))
    if shown.status != 0 or not os.path.exists(os.path.join(work, "mod.psarc")):
        fail("a new folder dropped on psarc-pack: exit %d: %r" % (shown.status, shown.text))

    for program, words in ((host, b"Subcommands:"), (pack, b"usage: psarc-pack")):
        shown = run(program)
        if words not in shown.text:
            fail("%s with nothing to do showed no help: %r" % (program, shown.text))
        # In a console of its own the help is what was asked for; elsewhere a command was
        # missing.
        if shown.status != (0 if windows else 1) or shown.waited != windows:
            fail("%s with nothing to do: exit %d, waited %s: %r" % (
                program, shown.status, shown.waited, shown.text[-300:]))
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures == 0:
    print("dropped: all as expected")
sys.exit(1 if failures else 0)
