"""A test driver as a child process: command lines in on its standard
input, report lines out on its standard output, read in the background."""
import os
import subprocess
import threading

import xharness as xh


class LineDriver:
    """argv runs on the server's display (env and cwd on top); .lines holds
    what it printed so far, .stderr() its error output."""

    def __init__(self, argv, server, env=None, cwd=None):
        env = dict(os.environ, DISPLAY=server.display, **(env or {}))
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env, cwd=cwd, bufsize=1)
        self.lines, self.err = [], []
        self.readers = [threading.Thread(target=self._read_lines, args=(self.proc.stdout,), daemon=True),
                        threading.Thread(target=self._read_raw, args=(self.proc.stderr.fileno(),), daemon=True)]
        for t in self.readers:
            t.start()

    def _read_lines(self, stream):
        for line in stream:
            self.lines.append(line.rstrip("\n"))

    def _read_raw(self, fd):
        # Standard error may end without a newline; take it as it comes.
        while True:
            chunk = os.read(fd, 4096)
            if not chunk:
                return
            self.err.append(chunk.decode(errors="replace"))

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait_line(self, prefix, start=0):
        """The first line from index start on that begins with prefix."""
        return xh.wait_for(lambda: next((l for l in self.lines[start:] if l.startswith(prefix)), None),
                           what="driver output %r" % prefix)

    def ask(self, command, prefix):
        start = len(self.lines)
        self.send(command)
        return self.wait_line(prefix, start)

    def stderr(self):
        return "".join(self.err)

    def wait_stderr(self, text):
        """Waits until the error output holds text: it is read on its own
        thread, so what the driver wrote before a reply may not be in yet."""
        xh.wait_for(lambda: text in self.stderr(), what="driver error output %r" % text)

    def close(self):
        """Asks the driver to quit ("quit"), kills it when it does not."""
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=10)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                self.proc.kill()
                self.proc.wait()
        for t in self.readers:
            t.join(timeout=10)
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            stream.close()
