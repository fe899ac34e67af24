"""The REELVAULT PLUS hand-over record for a shop's own programs in Python.

A program of the chain (VRMAIN, LOOK, a shop's own) reads the record it was
handed, changes members and starts the next program with it:

    import rvtrecord

    record = rvtrecord.received()
    record["slots"][66] = "NETBIOS"
    record["soundSetting"] = "OFF"
    rvtrecord.start("DSKPLAN", record, redraw=True)

The record is a dict in the record's JSON form (docs/record-format.md):
its "format", every member under its name, arrays indexed as the members are, texts as
strings of code page 437 characters, "screen" (None when there is none) and
"unreadKeys". The module goes through the record viewer `rvtrecord`, looked
for on the PATH, and needs nothing beyond Python's standard library.
"""

import json
import os
import subprocess
import tempfile

__all__ = ["RecordError", "received", "start", "handover_descriptors"]

# The environment variable that names the descriptor of the record handed over.
HANDOVER_VARIABLE = "RVT_HANDOVER_FD"


class RecordError(Exception):
    """The record viewer refused: `status` is its exit status (65: the
    record or the input cannot be a record, 66: none there, 127: no program
    of that name, ...; see rvtrecord(1)), `report` its one-line report."""

    def __init__(self, report, status):
        super().__init__(report)
        self.report = report
        self.status = status


def handover_descriptors():
    """The descriptors a child process must inherit to see the record that
    this program was handed: pass them as `pass_fds` to subprocess, which
    closes every other. Empty when no record was handed over."""
    named = os.environ.get(HANDOVER_VARIABLE, "")
    if not named.isdigit() or int(named) <= 2:
        return ()
    descriptor = int(named)
    try:
        os.fstat(descriptor)
    except OSError:
        return ()
    return (descriptor,)


def received(viewer="rvtrecord"):
    """The record this program was handed (a fresh one when it was started
    from the shell), as a dict. Raises RecordError when the viewer refuses
    it (a damaged record, say)."""
    result = subprocess.run([viewer, "--json"], pass_fds=handover_descriptors(),
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, encoding="utf-8",
                            check=False)
    if result.returncode != 0:
        raise RecordError(result.stderr.strip(), result.returncode)
    return json.loads(result.stdout)


def _record_file(record):
    """An unnamed file holding the record's JSON, inherited across exec,
    that the viewer reads through /dev/fd."""
    data = json.dumps(record, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    if hasattr(os, "memfd_create"):
        descriptor = os.memfd_create("rvtrecord-json", 0)
    else:
        descriptor = os.dup(tempfile.TemporaryFile().fileno())
    os.write(descriptor, data)
    os.lseek(descriptor, 0, os.SEEK_SET)
    os.set_inheritable(descriptor, True)
    return descriptor


def start(program, record=None, *, tail=(), redraw=False, settings=None, viewer="rvtrecord"):
    """Starts `program` with a record in place of this program; it never
    returns (the chain goes on in the started program, and a script's
    caller gets that program's status).

    record:   the dict to hand over (as received() gives it, changed), or
              None to hand on the record this program received as it came.
    tail:     the started program's command tail, a sequence of words.
    redraw:   True when this program wrote on the terminal: the record goes
              without its screen, and the started program draws its screen
              whole (otherwise it draws only what differs from the record's).
    settings: single members to set last, {"slots[66]": "NETBIOS",
              "soundSetting": "OFF"}, as `rvtrecord start --set` takes them.

    The terminal mode from before the chain travels on from the record this
    program received. Where the viewer cannot start the program it ends this
    process with a one-line report and its own status (127: not found, 126:
    cannot be started, 65: the record does not fit; see rvtrecord(1)).
    """
    arguments = [viewer, "start"]
    if record is not None:
        arguments += ["--from", "/dev/fd/%d" % _record_file(record)]
    for member, value in (settings or {}).items():
        arguments += ["--set", "%s=%s" % (member, value)]
    if redraw:
        arguments.append("--redraw")
    arguments += ["--", program]
    arguments += list(tail)
    os.execvp(viewer, arguments)
