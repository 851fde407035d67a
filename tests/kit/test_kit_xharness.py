"""Self-tests of the X harness, driven against Xvfb itself and xmessage."""

import os
import re
import signal
import time
import unittest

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

    def test_missing_shared_tree_skips(self):
        old = os.environ.get("PEMU_SHARED")
        os.environ["PEMU_SHARED"] = "/nonexistent/shared"
        try:
            with self.assertRaises(unittest.SkipTest):
                xh.require_shared()
        finally:
            if old is None:
                del os.environ["PEMU_SHARED"]
            else:
                os.environ["PEMU_SHARED"] = old


class WithClients(xh.PemuTestCase):
    screen = (640, 480, 24)

    def xmessage(self, *args):
        if not xh.have_tool("xmessage"):
            self.skipTest("xmessage is not installed")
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

    def test_environment_is_fresh(self):
        p = self.start_pemu("-c", 'printf "%s|%s|%s|%s" "$HOME" "$TMPDIR" "$DISPLAY" "${EDITOR-unset}"',
                            binary="/bin/sh", env={"KIT_EXTRA": "1"})
        self.assertEqual(p.wait_exit(), 0)
        home, tmp, display, editor = p.stdout.split("|")
        self.assertEqual((home, tmp, display, editor), (self.home, self.tmpdir, self.x.display, "unset"))


if __name__ == "__main__":
    unittest.main()
