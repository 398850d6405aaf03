"""What the terminal tests written in Python share: a program run with a pseudo-terminal as its
standard streams (under Wine, the console Wine shows on it), answered as a user answers."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import time
import tty

KEY_WAIT = b"press a key to close"


class Shown:
    """What one run showed: its exit status, the terminal's bytes, the questions it asked, and
    whether it waited for a key before it ended (the key is pressed for it)."""

    def __init__(self, status, text, asked, waited):
        self.status = status
        self.text = text
        self.asked = asked
        self.waited = waited


def on_terminal(command, windows, question=None, answers=(), timeout=120):
    """Runs `command` on a terminal 250 columns wide, typing the next of `answers` each time
    `question` shows (None ends the input instead). A wait for a key is answered with Enter once
    the program has been seen to wait."""
    master, slave = pty.openpty()
    # Wide enough that a question stays on one line, as a console redraws a wrapped one.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
    if windows:
        # Wine's console reads keys as they come, Enter as a carriage return: no line editing
        # or echo of the terminal's own in between.
        tty.setraw(slave)
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True)
    os.close(slave)
    text = b""
    asked = 0
    waited = False
    searched = 0  # where the next question is looked for
    pending = list(answers)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if not data:
                break
            text += data
        found = text.find(question, searched) if question else -1
        if found >= 0:
            searched = found + len(question)
            asked += 1
            if pending:
                answer = pending.pop(0)
                # Ctrl-D ends a terminal's input natively, Ctrl-Z and Enter a console's.
                typed = answer.encode() + b"\r" if answer is not None else (
                    b"\x1a\r" if windows else b"\x04")
                os.write(master, typed)
        if not waited and KEY_WAIT in text:
            # Still running a moment later: it waits for the key.
            time.sleep(1)
            waited = process.poll() is None
            os.write(master, b"\r")
        if not ready and process.poll() is not None:
            break
    else:
        process.kill()
        text += b"\n(still running after %d s: killed)" % timeout
    status = process.wait()
    os.close(master)
    return Shown(status, text, asked, waited)
