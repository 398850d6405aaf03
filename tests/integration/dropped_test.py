#!/usr/bin/env python3
"""The programs as Explorer starts them, on a terminal (under Wine the console Wine shows on it,
a console of the program's own, as Explorer's is): several archives dropped on psarc-host at
once, each extracted beside itself with a summary of its own and one wait for a key at the end;
psarc-host started with nothing to do shows its help, and in a console of its own waits for a
key before the window would close. Natively a terminal outlives the program: no wait.
  dropped_test.py EMULATOR HOST WRITER   (EMULATOR empty for native programs; WRITER is
                                          write_named_archive)"""

import os
import shutil
import subprocess
import sys
import tempfile

import terminal_support

emulator, host, writer = sys.argv[1], sys.argv[2], sys.argv[3]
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

    shown = run(host)
    if b"Subcommands:" not in shown.text:
        fail("psarc-host with nothing to do showed no help: %r" % shown.text)
    # In a console of its own the help is what was asked for; elsewhere a command was missing.
    if shown.status != (0 if windows else 1) or shown.waited != windows:
        fail("psarc-host with nothing to do: exit %d, waited %s: %r" % (shown.status, shown.waited,
                                                                       shown.text[-300:]))
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures == 0:
    print("dropped: all as expected")
sys.exit(1 if failures else 0)
