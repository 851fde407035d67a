"""A private X server, a tiny DVI file and pemu runs for the start-up tests."""

import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

PEMU = os.environ.get("PEMU_BINARY", "pemu")


def write_dvi(path, pages=1):
    """A DVI file of empty pages, enough for the viewer to open."""
    num, den, mag = 25400000, 473628672, 1000
    data = bytearray(struct.pack(">BBIIIB", 247, 2, num, den, mag, 0))
    last_bop = -1
    for page in range(pages):
        bop = len(data)
        data += struct.pack(">B10ii", 139, page + 1, *([0] * 9), last_bop)
        data += bytes([140])
        last_bop = bop
    post = len(data)
    data += struct.pack(">BiIIIIIHH", 248, last_bop, num, den, mag, 0, 0, 1, pages)
    data += struct.pack(">BiB", 249, post, 2) + bytes([223] * 4)
    with open(path, "wb") as f:
        f.write(data)


class XServer:
    """Xvfb on a display number it picks itself."""

    def __init__(self):
        if shutil.which("Xvfb") is None:
            raise RuntimeError("Xvfb is not installed")
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    self.stop()
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def instance_windows(self):
        """The window ids in PEMU_WINDOWS on the root window."""
        out = subprocess.run(["xprop", "-display", self.display, "-root", "PEMU_WINDOWS"],
                             capture_output=True, text=True).stdout
        if "=" not in out:
            return []
        return [int(w.strip(), 16) for w in out.split("=", 1)[1].split(",") if w.strip()]


def wait_for(predicate, timeout=20.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


class Session:
    """A home directory, a DVI file and the environment pemu runs in."""

    def __init__(self, server):
        self.server = server
        self.dir = tempfile.TemporaryDirectory(prefix="pemu-test-")
        self.home = os.path.join(self.dir.name, "home")
        os.mkdir(self.home)
        self.dvi = os.path.join(self.dir.name, "empty.dvi")
        write_dvi(self.dvi)
        self.env = dict(os.environ)
        self.env.update(DISPLAY=server.display, HOME=self.home)
        self.env.pop("PEMUDEBUG", None)
        shared = os.environ.get("PEMU_SHARED", "")
        if os.path.isdir(os.path.join(shared, "texmf", "web2c")):
            self.env["TEXMFCNF"] = os.path.join(shared, "texmf", "web2c")
            self.env["TEXMF"] = os.path.join(shared, "texmf")

    def close(self):
        self.dir.cleanup()

    def run(self, *args, env=None, timeout=30):
        """pemu run to its own end; for the cases that exit before a window."""
        e = dict(self.env)
        e.update(env or {})
        return subprocess.run([PEMU, *args], env=e, capture_output=True, text=True, timeout=timeout)

    def start(self, *args, env=None):
        """pemu started in the background; returns (process, its window id or None)."""
        e = dict(self.env)
        e.update(env or {})
        before = set(self.server.instance_windows())
        out = tempfile.TemporaryFile(mode="w+")
        err = tempfile.TemporaryFile(mode="w+")
        proc = subprocess.Popen([PEMU, *args], env=e, stdout=out, stderr=err, text=True)
        proc.out_file, proc.err_file = out, err
        new = wait_for(lambda: proc.poll() is not None or (set(self.server.instance_windows()) - before))
        return proc, (None if new is True else next(iter(new)))

    @staticmethod
    def stop(proc, sig=signal.SIGTERM):
        """Ends a started pemu with a signal; returns (status, stdout, stderr)."""
        try:
            if proc.poll() is None:
                proc.send_signal(sig)
            status = proc.wait(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        texts = []
        for f in (proc.out_file, proc.err_file):
            f.seek(0)
            texts.append(f.read())
            f.close()
        return status, texts[0], texts[1]

    def run_until_window(self, *args, env=None):
        """pemu started, its window awaited, then ended by SIGTERM.

        Returns (status, stdout, stderr, window id or None, windows listed after the end)."""
        proc, window = self.start(*args, env=env)
        status, out, err = self.stop(proc)
        return status, out, err, window, self.server.instance_windows()
