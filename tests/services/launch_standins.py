"""Stand-ins for browsers, mailcap viewers and tests: each records its
arguments, process id and working directory under $RECORDS, then behaves as
its name says."""
import json
import os
import signal

STANDIN = r'''#!/usr/bin/env python3
import json, os, signal, sys, time
who = os.path.basename(sys.argv[0])
acts = ACTS or who
d = os.environ["RECORDS"]
# Named by start time and process id, so that stand-ins started together
# never share a name and the names sort in the order the calls came; written
# aside and linked in, so that a record is never seen half written and none
# is ever replaced.
pid = os.getpid()
part = os.path.join(d, ".%d" % pid)
with os.fdopen(os.open(part, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644), "w") as f:
    json.dump({"argv": sys.argv[1:], "pid": pid, "cwd": os.getcwd()}, f)
os.link(part, os.path.join(d, "%020d-%d-%s.json" % (time.monotonic_ns(), pid, who)))
os.unlink(part)
if acts == "failbrowser":
    sys.stderr.write("failbrowser: cannot reach the display\n")
    sys.exit(3)
if acts == "crashbrowser":
    os.kill(os.getpid(), signal.SIGTERM)
if acts == "slowbrowser":
    time.sleep(60)
if acts == "tester":
    sys.exit(0 if os.path.exists(sys.argv[1]) else 1)
sys.exit(0)
'''
NAMES = ("okbrowser", "failbrowser", "crashbrowser", "slowbrowser", "netscape", "recorder", "tester", "xterm")
# The desktop's openers that the built-in browser list tries before the
# others; stand-ins that fail unless a test makes them succeed, so that no
# real one on the machine is ever run.
OPENERS = ("xdg-open", "x-www-browser", "sensible-browser")


class Standins:
    """The stand-ins in bin_dir, their records in records_dir."""

    def __init__(self, bin_dir, records_dir):
        self.bin, self.records = bin_dir, records_dir
        for d in (bin_dir, records_dir):
            os.makedirs(d, exist_ok=True)
        for name in NAMES:
            self.add(name)
        for name in OPENERS:
            self.add(name, acts="failbrowser")

    def add(self, name, acts=None):
        """A stand-in called name that records its call and then behaves as
        the stand-in `acts` (default: as its own name says)."""
        p = os.path.join(self.bin, name)
        with open(p, "w") as f:
            f.write(STANDIN.replace("ACTS", repr(acts)))
        os.chmod(p, 0o755)

    def env(self):
        return {"PATH": self.bin + ":/usr/bin:/bin", "RECORDS": self.records}

    def clear(self):
        for f in os.listdir(self.records):
            os.remove(os.path.join(self.records, f))

    def calls(self):
        out = []
        for name in sorted(os.listdir(self.records)):
            if name.startswith("."):
                continue
            with open(os.path.join(self.records, name)) as f:
                out.append((name[:-len(".json")].split("-", 2)[2], json.load(f)))
        return out

    def argvs(self):
        return [(who, rec["argv"]) for who, rec in self.calls()]

    def stop_slow_browsers(self):
        for who, rec in self.calls():
            if who == "slowbrowser":
                try:
                    os.kill(rec["pid"], signal.SIGKILL)
                except ProcessLookupError:
                    pass
