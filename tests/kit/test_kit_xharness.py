"""Self-tests of the X harness, driven against Xvfb itself and xmessage."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import runner
import xharness as xh
import xproto


class Server(unittest.TestCase):
    def test_start_and_stop(self):
        x = xh.XServer(320, 240, 24).start()
        try:
            pid = x.proc.pid
            self.assertRegex(x.display, r"^:\d+$")
            self.assertEqual((x.conn.width, x.conn.height, x.conn.root_depth), (320, 240, 24))
            self.assertIn("_XKB_RULES_NAMES", x.xprop("root"))
            im = x.capture("root")
            self.assertEqual((im.width, im.height), (320, 240))
        finally:
            x.stop()
        self.assertIsNone(x.proc)
        with self.assertRaises(ProcessLookupError):
            os.kill(pid, 0)

    def test_two_servers_get_two_displays(self):
        with xh.XServer(64, 64) as a, xh.XServer(64, 64) as b:
            self.assertNotEqual(a.display, b.display)

    def test_pseudocolor_screen(self):
        with xh.XServer(200, 100, 8, pseudocolor=True) as x:
            vclass, depth = x.conn.visual_classes[x.conn.root_visual]
            self.assertEqual((vclass, depth, x.conn.root_depth), (3, 8, 8))

    def test_wait_for_polls_and_times_out(self):
        calls = []
        self.assertEqual(xh.wait_for(lambda: calls.append(1) or len(calls) >= 3 and "done", 5), "done")
        with self.assertRaises(xh.Timeout):
            xh.wait_for(lambda: False, timeout=0.1, what="nothing")

    def test_missing_shared_tree_skips_and_fails_in_ci(self):
        saved = {k: os.environ.get(k) for k in ("PEMU_SHARED", "CI")}
        os.environ["PEMU_SHARED"] = "/nonexistent/shared"

        def restore():
            runner.MISSING.clear()
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
        self.addCleanup(restore)
        os.environ["CI"] = "false"
        with self.assertRaises(unittest.SkipTest):
            xh.require_shared()
        self.assertEqual(runner.MISSING, ["shared test data: no /nonexistent/shared/texmf (set PEMU_SHARED_DIR)"])
        os.environ["CI"] = "true"
        with self.assertRaisesRegex(AssertionError, "^required with CI=true, but shared test data: no "):
            xh.require_shared()


class Runner(unittest.TestCase):
    """The exit code that ctest reads for a test file."""

    def run_file(self, body, ci="false"):
        d = tempfile.mkdtemp(prefix="kit-runner-")
        self.addCleanup(shutil.rmtree, d, True)
        path = os.path.join(d, "case-test.py")
        with open(path, "w") as f:
            f.write("import unittest\nimport xharness as xh\n\n" + body)
        env = dict(os.environ, CI=ci)
        r = subprocess.run([sys.executable, runner.__file__, path], env=env, capture_output=True,
                           text=True, timeout=60)
        return r.returncode, r.stderr

    def test_exit_codes(self):
        passing = "class A(unittest.TestCase):\n    def test_a(self): pass\n"
        cases = [
            ("passed", passing, "false", 0),
            ("failed", passing + "    def test_b(self): self.fail()\n", "false", 1),
            ("nothing ran", "", "false", runner.SKIPPED),
            ("all skipped", "class A(unittest.TestCase):\n    def test_a(self): self.skipTest('x')\n",
             "false", runner.SKIPPED),
            ("a case skipped on purpose", passing + "    def test_b(self): self.skipTest('x')\n", "false", 0),
            ("a requirement missing", passing + "    def test_b(self): xh.require_tool('no-such-tool-here', 'p')\n",
             "false", runner.SKIPPED),
            ("a requirement missing in CI", passing +
             "    def test_b(self): xh.require_tool('no-such-tool-here', 'p')\n", "true", 1),
        ]
        for what, body, ci, code in cases:
            with self.subTest(what):
                rc, err = self.run_file(body, ci)
                self.assertEqual(rc, code, err)
        rc, err = self.run_file(passing + "    def test_b(self): xh.require_tool('no-such-tool-here', 'pkg')\n")
        self.assertIn("SKIPPED case-test.py: no-such-tool-here: not installed (package pkg)\n", err)
        rc, err = self.run_file(passing + "    def test_b(self): xh.require_tool('no-such-tool-here', 'pkg')\n",
                                ci="true")
        self.assertIn("AssertionError: required with CI=true, but no-such-tool-here: not installed", err)


class WithClients(xh.PemuTestCase):
    screen = (640, 480, 24)

    def xmessage(self, *args):
        xh.require_tool("xmessage", "x11-utils")
        return self.start_pemu(*args, binary="xmessage")

    def test_properties_round_trip(self):
        x = self.x
        x.set_property("root", "KIT_LIST", [0x400001, 5, 0xFFFFFFFF], format=32)
        self.assertEqual(x.get_property("root", "KIT_LIST"),
                         xproto.Property("KIT_LIST", 32, [0x400001, 5, 0xFFFFFFFF]))
        self.assertIn("KIT_LIST(KIT_LIST) = 0x400001, 0x5, 0xffffffff", x.xprop("root", "KIT_LIST"))
        x.set_property("root", "KIT_LIST", [7], format=32, mode=xproto.PREPEND)
        self.assertEqual(x.get_property("root", "KIT_LIST").value, [7, 0x400001, 5, 0xFFFFFFFF])
        x.set_property("root", "KIT_TEXT", b"", type="STRING")
        self.assertEqual(x.get_property("root", "KIT_TEXT"), xproto.Property("STRING", 8, b""))
        x.delete_property("root", "KIT_LIST")
        self.assertIsNone(x.get_property("root", "KIT_LIST"))
        with self.assertRaises(xproto.XError):
            x.get_property(0x1FFFFF, "KIT_LIST")

    def test_window_title_class_geometry_and_pixels(self):
        p = self.xmessage("-geometry", "+30+40", "-bg", "#ff0000", "-title", "kit window", "hello")
        w = p.wait_window(wm_class="Xmessage", instance=None)
        self.assertEqual((w.title, w.instance), ("kit window", "xmessage"))
        self.assertEqual(self.x.wait_popup(re.compile("^kit")).id, w.id)
        im = self.x.capture(w)
        self.assertEqual((im.width, im.height), (w.width, w.height))
        self.assertEqual(im.background(), (255, 0, 0))
        self.assertTrue(im.ink())
        # the same pixels where the root window has them
        root = self.x.capture("root", w.abs_x, w.abs_y, w.width, w.height)
        self.assertEqual(root.rgb, im.rgb)
        kids = self.x.find_child(w, min_width=10, min_height=10)
        self.assertTrue(kids and all(k.width >= 10 for k in kids))
        part = self.x.capture_visible(kids[-1])
        self.assertEqual(part.origin, (0, 0))
        self.assertEqual(part.rgb, self.x.capture(kids[-1]).rgb)

    def test_window_made_here_lands_on_its_pixels(self):
        c = self.x.conn
        wid = c.create_window(17, 23, 5, 4, background=0x00FF00)
        # a child hanging out of its parent: only the inside part is visible
        kid = c.create_window(3, -2, 8, 8, parent=wid, background=0x0000FF)
        part = self.x.capture_visible(kid)
        self.assertEqual(((part.width, part.height), part.origin), ((2, 4), (0, 2)))
        self.assertEqual(part.colours(), {(0, 0, 255): 8})
        c.destroy_window(kid)
        red = self.x.wait_image("root", lambda im: im.find((0, 255, 0)))
        self.assertEqual(red.find((0, 255, 0)), {(x, y) for x in range(17, 22) for y in range(23, 27)})
        c.destroy_window(wid)
        self.x.wait_gone(wid)

    def test_capture_is_the_same_whichever_tool_takes_it(self):
        tools = [t for t in xh.CAPTURE_TOOLS if xh.have_tool(t)]
        if not tools:
            xh.require_tool("xwd", "x11-apps")
        c = self.x.conn
        wid = c.create_window(40, 30, 7, 5, background=0x00FF00, border_width=3, border=0xFF0000)
        self.addCleanup(c.destroy_window, wid)
        for tool in tools:
            with self.subTest(tool):
                im = self.x.wait_image(wid, lambda im: im.colours(), tool=tool)
                # the contents only, never the border
                self.assertEqual(((im.width, im.height), im.colours()), ((7, 5), {(0, 255, 0): 35}))

    def test_pointer_moves_relative_to_a_window_and_stays_put(self):
        c = self.x.conn
        wid = c.create_window(50, 60, 40, 30)
        self.addCleanup(c.destroy_window, wid)
        self.x.move_pointer(wid, 5, 7)
        self.assertEqual(self.x.pointer(), (55, 67))
        self.assertEqual(c.query_pointer(wid)[2:4], (5, 7))
        # Where the pointer is already: a move must not wait for a change
        # that never comes (a hang guard, not a speed figure).
        start = time.monotonic()
        for _ in range(3):
            self.x.move_pointer("root", 55, 67)
        self.assertLess(time.monotonic() - start, 5)
        self.x.move_pointer("root", 1000, -3)
        self.assertEqual(self.x.pointer(), (639, 0))

    def test_click_and_key_reach_the_client(self):
        p = self.xmessage("-print", "-buttons", "yes:11,no:12", "-default", "no", "choose")
        w = p.wait_window(wm_class="Xmessage", instance=None)
        buttons = [k for k in self.x.find_child(w) if k.height < 30 and k.width < 60]
        self.assertGreaterEqual(len(buttons), 2)
        left = min(buttons, key=lambda b: b.abs_x)
        self.x.click("root", left.abs_x + left.width // 2, left.abs_y + left.height // 2)
        self.assertEqual(p.wait_exit(), 11)
        self.assertEqual(p.stdout, "yes\n")
        p2 = self.xmessage("-print", "-buttons", "yes:11,no:12", "-default", "no", "again")
        w2 = p2.wait_window(wm_class="Xmessage", instance=None)
        self.x.key(w2, "Return")
        self.assertEqual(p2.wait_exit(), 12)

    def test_output_signals_and_exit_status(self):
        p = self.start_pemu("-c", "echo out; echo err >&2; read x; exit 3", binary="/bin/sh")
        self.assertEqual(p.wait_output("err").strip(), "err")
        self.assertEqual(p.wait_output(re.compile("o.t"), stream="stdout").group(0), "out")
        self.assertEqual(p.wait_exit(), 3)
        rc, out, err = self.run_pemu("-c", "echo $HOME; exit 4", with_display=False, binary="/bin/sh")
        self.assertEqual((rc, out, err), (4, self.home + "\n", ""))
        p = self.xmessage("stay")
        p.wait_window(wm_class="Xmessage", instance=None)
        p.signal(signal.SIGTERM)
        self.assertEqual(p.wait_exit(), -signal.SIGTERM)

    def test_close_fails_on_a_bad_end(self):
        report = "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x1"
        cases = [
            # (what, script, read the status first, the fault or None)
            ("stopped by SIGTERM", 'trap "exit 0" TERM; echo up; while :; do sleep 0.02; done', False, None),
            ("killed by a signal", "kill -SEGV $$", False, "it was killed by signal 11 (SIGSEGV)"),
            ("an unexpected status", "exit 3", False, "it exited with status 3, not 0"),
            ("a status the test read", "exit 3", True, None),
            ("a sanitizer report", 'echo "%s" >&2; exit 0' % report, True, "a sanitizer report: " + report),
            ("a runtime error", 'echo "x.cpp:9:5: runtime error: shift exponent 40" >&2', True,
             "a sanitizer report: x.cpp:9:5: runtime error: shift exponent 40"),
        ]
        for what, script, read_status, fault in cases:
            with self.subTest(what):
                p = xh.Pemu(self.x, ["-c", script], binary="/bin/sh", expect_status=0,
                            home=self.home, tmpdir=self.tmpdir)
                if read_status:
                    p.wait_exit()
                else:
                    xh.wait_for(lambda: "up" in p.stdout or not p.running(), what="the script")
                if fault is None:
                    p.close()
                else:
                    with self.assertRaises(AssertionError) as e:
                        p.close()
                    self.assertIn(fault, str(e.exception))
                p.close()  # a second time: nothing

    def test_environment_is_fresh(self):
        p = self.start_pemu("-c", 'printf "%s|%s|%s|%s" "$HOME" "$TMPDIR" "$DISPLAY" "${EDITOR-unset}"',
                            binary="/bin/sh", env={"KIT_EXTRA": "1"})
        self.assertEqual(p.wait_exit(), 0)
        home, tmp, display, editor = p.stdout.split("|")
        self.assertEqual((home, tmp, display, editor), (self.home, self.tmpdir, self.x.display, "unset"))


class UnderAWindowManager(xh.PemuTestCase):
    """twm reparents: a window's frame holds it, title bar above; the
    outer rectangle is the frame's, and a move puts the frame's corner."""
    screen = (640, 480, 24)
    window_manager = "twm"

    def test_the_frame_holds_the_window_and_moves_with_it(self):
        xh.require_tool("xmessage", "x11-utils")
        p = self.start_pemu("-geometry", "+30+40", "-title", "framed", "hello", binary="xmessage")
        w = p.wait_window(wm_class="Xmessage", instance=None)
        frame = self.x.frame(w)
        self.assertNotEqual(frame.id, w.id)
        self.assertIn(w.id, [n.id for n in frame.walk()])
        x, y, width, height = self.x.outer_rect(w)
        inner = self.x.refresh(w)
        # A position asked for is the frame's corner (north-west gravity).
        self.assertEqual((x, y), (30, 40))
        self.assertTrue(x < inner.abs_x and y < inner.abs_y and inner.abs_x + inner.width < x + width
                        and inner.abs_y + inner.height < y + height, (x, y, width, height, inner))
        # A move of the mapped window: twm keeps the frame's border outside.
        border = frame.border
        self.assertEqual(self.x.move_window(w, 100, 120)[:2], (100 - border, 120 - border))

    def test_without_a_window_manager_the_window_is_its_own_frame(self):
        with xh.XServer(320, 240, 24) as x:
            xh.require_tool("xmessage", "x11-utils")
            p = xh.Pemu(x, ["-geometry", "+30+40", "hello"], binary="xmessage")
            self.addCleanup(p.close)
            w = p.wait_window(wm_class="Xmessage", instance=None)
            self.assertEqual(x.frame(w).id, w.id)
            self.assertEqual(x.outer_rect(w), (30, 40, w.width + 2 * w.border, w.height + 2 * w.border))


if __name__ == "__main__":
    unittest.main()
