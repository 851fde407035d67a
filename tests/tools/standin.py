"""Stand-in for the outside tools that figlabel runs.

Called as `standin.py NAME ARGS...` from a wrapper named NAME on PATH.  It appends one
JSON line to $STANDIN_LOG (name, arguments, where its standard streams lead, and the
input it read), does a small part of the real tool's work, and ends as $STANDIN_<NAME>
says: an exit status (default 0) or a signal name such as SIGKILL.
"""
import json
import os
import signal
import sys


def stream(fd):
    try:
        return os.readlink(f"/proc/self/fd/{fd}")
    except OSError:
        return None


def extract_labels(args, entry):
    sys.stdout.write(os.environ.get("STANDIN_LABELS", f"labels of {args[-1]}\n"))
    sys.stdout.flush()
    sys.stderr.write("zqto: a warning\n")
    sys.stderr.flush()
    # "SUFFIX:TARGET" plants a symlink beside the file figlabel gave us as standard output.
    plant = os.environ.get("STANDIN_PLANT")
    if plant:
        suffix, target = plant.split(":", 1)
        base = os.path.splitext(os.path.basename(entry["stdout"]))[0]
        os.symlink(target, base + suffix)


def convert(args, entry):
    source, target = args
    with open(source, "rb") as f:
        data = f.read()
    entry["input"] = data.decode("latin-1")
    with open(target, "wb") as f:
        f.write(b"converted: " + data)
    print("converter output")


def typeset(args, entry):
    tex = args[-1]
    job = os.path.splitext(os.path.basename(tex))[0]
    with open(tex) as f:
        entry["input"] = f.read()
    for extension, text in ((".dvi", "dvi: " + entry["input"]), (".log", f"TeX log of {job}\n"), (".aux", "")):
        with open(job + extension, "w") as f:
            f.write(text)


def main():
    name, args = sys.argv[1], sys.argv[2:]
    entry = {"name": name, "args": args, "stdin": stream(0), "stdout": stream(1), "stderr": stream(2)}
    work = {"zqto": extract_labels, "dvitozq": convert, "dzq": convert}.get(name, typeset)
    work(args, entry)
    with open(os.environ["STANDIN_LOG"], "a") as log:
        log.write(json.dumps(entry) + "\n")
    outcome = os.environ.get("STANDIN_" + name.upper(), "0")
    if outcome.startswith("SIG"):
        os.kill(os.getpid(), getattr(signal, outcome))
    sys.exit(int(outcome))


main()
