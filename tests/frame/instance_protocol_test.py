"""Handing requests to a running instance, as users meet it: real viewers on
one Xvfb, new invocations with -unique, -sourceposition and -findstring,
and requests that the test's own X client writes (hostile ones among
them). The instance list and the request properties are read with the
kit's X client; pages come from the "files" debug lines, status texts on
standard output (-expertmode 0)."""

import os
import re
import signal
import unittest

import dvigen as dv
import xharness as xh
import xproto

DEBUG = "files,client,find"


def rules_document(pages, source_line=None):
    """A document of pages whose rules differ in width; no fonts needed.
    With source_line, the last page has a source special for r.tex."""
    doc = dv.DviWriter()
    for i in range(pages):
        p = doc.page(i + 1).down(dv.pixels_to_dvi(200))
        if source_line is not None and i == pages - 1:
            p.special("src:%d r.tex" % source_line)
        p.set_rule(dv.pixels_to_dvi(20), dv.pixels_to_dvi(40 * (i + 1)))
    return doc


class Instance(xh.OutputReader):
    """A viewer with its own reader of its output."""

    def __init__(self, test, path, *options, geometry="400x300", quiet=True):
        # Motif sets no _NET_WM_PID: the new window is the one not seen before.
        known = {w.id for w in test.x.toplevels() if w.wm_class == "Pemu"}
        self.pemu = test.start_pemu(*(("-q",) if quiet else ()), "-nofork", "-expertmode", "0", "-debug", DEBUG, "-geometry", geometry,
                                    *options, path, texmf=test.tree)
        self.offsets = {"stdout": 0, "stderr": 0}
        self.pemu.wait_window()
        self.window = xh.wait_for(lambda: next((w for w in test.x.toplevels()
                                                if w.wm_class == "Pemu" and w.id not in known), None),
                                  what="the new viewer's window")
        self.id = self.window.id
        self.page = self.expect_page(None)

    def skip_output(self):
        """Later expectations start behind everything printed so far."""
        self.offsets = {"stdout": len(self.pemu.stdout), "stderr": len(self.pemu.stderr)}

    def open_descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.pemu.pid))


class InstanceProtocol(xh.PemuTestCase):
    def setUp(self):
        super().setUp()
        self.tree = self.font_tree()
        self.a = os.path.realpath(self.write_dvi(rules_document(2), "a.dvi"))
        self.b = os.path.realpath(self.write_dvi(rules_document(5), "b.dvi"))
        self.conn = self.x.conn

    def client(self, *args, expect=0):
        """A new invocation that must end by itself (it waits for nothing)."""
        status, out, err = self.run_pemu("-q", "-nofork", *args, timeout=xh.DEFAULT_TIMEOUT, texmf=self.tree)
        self.assertEqual(status, expect, "stdout:\n%s\nstderr:\n%s" % (out, err))
        return out, err

    def instance_list(self):
        p = self.x.get_property("root", "PEMU_WINDOWS")
        self.assertEqual((p.type, p.format), ("PEMU_WINDOWS", 32))
        return p.value

    def stacking(self):
        """The top-level windows of the viewers, bottom first."""
        ids = {w.id for w in self.x.toplevels() if w.wm_class == "Pemu"}
        return [w for w in self.conn.query_tree(self.conn.root)[1] if w in ids]

    def dvi_name(self, window):
        return self.x.get_property(window, "DVI_NAME")

    def stand_in(self, dvi_name=None):
        """A window of the test's own that the list may name."""
        w = self.conn.create_window(map=False)
        if dvi_name is not None:
            self.x.set_property(w, "DVI_NAME", dvi_name.encode() + b"\0")
        return w

    def test_unique_reloads_the_instance_on_the_same_file_and_raises_it(self):
        first = Instance(self, self.a)
        last = Instance(self, self.a)
        self.assertEqual(self.instance_list(), [last.id, first.id])
        # A request of the protocol itself brings the first one up.
        self.x.set_property(first.id, "RAISE", b"")
        xh.wait_for(lambda: self.stacking() == [last.id, first.id], what="the first instance on top")
        first.skip_output()
        out, err = self.client("-unique", self.a)
        self.assertEqual((out, err), ("", ""))
        last.expect_status("File reloaded.")
        xh.wait_for(lambda: self.stacking() == [first.id, last.id], what="the reloaded instance on top")
        self.assertEqual(len(self.stacking()), 2, "the hand-over opened no window")
        self.assertNotIn("atom_reload", first.pemu.stderr[first.offsets["stderr"]:])
        self.assertNotIn("File reloaded.", first.pemu.stdout)

    def test_unique_opens_the_file_at_the_page_asked(self):
        viewer = Instance(self, self.a)
        # a.dvi has two pages: page 3 is one of b.dvi, which must be read first.
        self.client("-unique", "+3", self.b)
        viewer.expect("stderr", r"got back atom_newpage: \|3\|$")
        self.assertEqual(viewer.expect_page(2), 2)
        self.assertEqual(self.dvi_name(viewer.id), xproto.Property("DVI_NAME", 8, self.b.encode() + b"\0"))
        self.client("-unique", "+", self.b)
        viewer.expect("stderr", r"CLIENT: atom_reload\(\)$")
        viewer.expect("stderr", r"got back atom_newpage: \|\+\|$")
        self.assertEqual(viewer.expect_page(4), 4)
        # A bad page is the new invocation's error; nothing is sent.
        viewer.skip_output()
        start = viewer.offsets["stderr"]
        out, err = self.client("-unique", "+3x", self.b, expect=1)
        self.assertIn("pemu: Fatal error: Invalid page number: `3x'.", err)
        self.client("-unique", "+1", self.b)
        end = viewer.expect("stderr", r"got back atom_newpage: \|1\|$").end()
        self.assertEqual(viewer.pemu.stderr[start:end].count("atom_reload()"), 1)

    def test_dead_windows_are_pruned_and_live_ones_kept(self):
        keep = Instance(self, self.a)
        dead = Instance(self, self.b)
        idle = self.stand_in()
        self.x.set_property("root", "PEMU_WINDOWS", [idle], mode=xproto.PREPEND)
        self.assertEqual(self.instance_list(), [idle, dead.id, keep.id])
        dead.pemu.signal(signal.SIGKILL)
        self.assertEqual(dead.pemu.wait_exit(), -signal.SIGKILL)
        self.x.wait_gone(dead.id)
        self.assertEqual(self.instance_list(), [idle, dead.id, keep.id], "nothing prunes before a search")
        self.client("-unique", self.a)
        keep.expect("stderr", r"CLIENT: atom_reload\(\)$")
        self.assertEqual(self.instance_list(), [idle, keep.id])

    def test_six_listed_windows_are_all_read(self):
        names = [os.path.realpath(self.write_dvi(rules_document(1), "f%d.dvi" % i)) for i in range(6)]
        windows = [self.stand_in(n) for n in names]
        self.x.set_property("root", "PEMU_WINDOWS", windows)
        self.client("-unique", names[5])
        self.x.wait_property(windows[5], "RAISE")
        self.assertEqual(self.x.get_property(windows[5], "RELOAD"), xproto.Property("RELOAD", 8, b""))
        self.assertEqual([self.x.get_property(w, "RELOAD") for w in windows[:5]], [None] * 5)
        # No window shows this one: the first listed is asked to open it.
        self.client("-unique", self.b)
        p = self.x.wait_property(windows[0], "NEWDOC")
        self.assertEqual(p, xproto.Property("NEWDOC", 8, self.b.encode()))
        self.assertEqual(self.instance_list(), windows)

    def test_source_position_goes_to_the_instance_on_the_file(self):
        viewer = Instance(self, self.a)
        tmp = os.path.realpath(self.tmp)
        for argument, sent in (("12 ./sub/file.tex", "12:0 %s/sub/file.tex" % tmp), ("12 file.tex", "12:0 file.tex"),
                               ("7:3 sub/../x.tex", "7:3 %s/x.tex" % tmp)):
            with self.subTest(argument):
                self.client("-sourceposition", argument, self.a)
                viewer.expect("stderr", r"got back atom_src_goto: \|%s\|$" % re.escape(sent))
                viewer.expect("stderr", r"Entering source_forward_search\(%s\)$" % re.escape(sent))
        viewer.skip_output()
        start = viewer.offsets["stderr"]
        out, err = self.client("-sourceposition", "12", self.a, expect=1)
        self.assertIn("pemu: Fatal error: Filename missing in -sourceposition argument (12)!", err)
        # The next request is the first the viewer sees.
        self.client("-findstring", "abc", self.a)
        end = viewer.expect("stderr", r"got back atom_find_string: \|abc\|$").end()
        self.assertNotIn("atom_src_goto", viewer.pemu.stderr[start:end])

    def test_hostile_page_and_document_requests(self):
        viewer = Instance(self, self.b)
        for value in ("abc", "12x", "", "3 ", "0x10"):
            with self.subTest(value=value):
                self.x.set_property(viewer.id, "NEWPAGE", value)
                if value:
                    viewer.expect("stderr", r"^pemu: Warning: Invalid page number: `%s'\.$" % re.escape(value))
                else:
                    viewer.expect("stderr", r"property_get_data\(\) failed for atom_newpage\(\)")
        start = viewer.offsets["stderr"]
        self.x.set_property(viewer.id, "NEWPAGE", "2")
        viewer.expect_page(1)
        self.assertEqual(set(re.findall(r"current_page = (\d+)$", viewer.pemu.stderr[start:], re.M)), {"1"},
                         "the bad requests went nowhere")
        self.x.set_property(viewer.id, "NEWPAGE", "99999999999")
        viewer.expect_status("Can't go to page 99999999999, going to last page (5) instead")
        viewer.expect_page(4)
        self.x.set_property(viewer.id, "NEWPAGE", "-99999999999999999999999")
        viewer.expect_status("Can't go to page -9223372036854775806, going to first page instead")
        viewer.expect_page(0)
        # A format-32 value of a request is no request.
        self.x.set_property(viewer.id, "NEWPAGE", [3], format=32)
        viewer.expect("stderr", r"property_get_data\(\) failed for atom_newpage\(\)")

        missing = self.path("missing.dvi")
        self.x.set_property(viewer.id, "NEWDOC", missing)
        viewer.expect("stderr", r"Loading %s failed: No such file or directory$" % re.escape(missing))
        self.x.wait_popup("Pemu Error")
        not_dvi = self.write_file("not.dvi", "no DVI file\n")
        self.x.set_property(viewer.id, "NEWDOC", not_dvi)
        viewer.expect("stderr", r"Loading %s failed: " % re.escape(not_dvi))
        self.x.set_property(viewer.id, "NEWPAGE", "3")
        viewer.expect_page(2)
        self.assertEqual(self.dvi_name(viewer.id).value, self.b.encode() + b"\0")

        self.x.set_property(viewer.id, "NEWDOC", b"")
        viewer.expect("stderr", r"property_get_data\(\) returned zero length for atom_newdoc\(\)$")
        self.x.set_property(viewer.id, "REREAD_PREFS", "Y")
        viewer.expect("stderr", r"CLIENT: atom_reread_prefs\(\)$")
        self.x.set_property(viewer.id, "NEWPAGE", "5")
        viewer.expect_page(4)

    def test_many_new_documents_leave_no_descriptor_open(self):
        viewer = Instance(self, self.a)
        self.x.set_property(viewer.id, "NEWDOC", self.b)
        viewer.expect_page(0)
        before = viewer.open_descriptors()
        for i in range(500):
            self.x.set_property(viewer.id, "NEWDOC", self.a if i % 2 else self.b)
        self.x.set_property(viewer.id, "NEWPAGE", "2")
        xh.wait_for(lambda: viewer.pemu.stderr.count("got back atom_newdoc") >= 501, what="every request")
        viewer.expect("stderr", r"got back atom_newpage: \|2\|$")
        viewer.expect_page(1)
        self.assertEqual(viewer.open_descriptors(), before)
        self.assertEqual(self.dvi_name(viewer.id).value, self.a.encode() + b"\0")

    def expose(self, viewer):
        """Covers the viewer's window for a moment, as another window would."""
        w = viewer.window
        cover = self.conn.create_window(w.abs_x, w.abs_y, w.width, w.height, override_redirect=True)
        self.conn.destroy_window(cover)

    def test_the_viewer_exposed_last_goes_first(self):
        # Only documents with source specials take part: an editor's
        # forward search goes to the window the user looked at last.
        path = self.write_dvi(rules_document(1, source_line=3), "src.dvi")
        first = Instance(self, path, geometry="400x300+0+0")
        last = Instance(self, path, geometry="400x300+500+0")
        self.assertEqual(self.instance_list(), [last.id, first.id])
        self.expose(first)
        self.x.wait_property("root", "PEMU_WINDOWS", lambda p: p is not None and p.value == [first.id, last.id])
        # A list that went missing comes back with the next exposure.
        self.x.delete_property("root", "PEMU_WINDOWS")
        self.expose(last)
        self.x.wait_property("root", "PEMU_WINDOWS", lambda p: p is not None and p.value == [last.id])
        self.assertEqual(self.instance_list(), [last.id])

    def test_reread_preferences_merges_the_file_of_the_other_instance(self):
        viewer = Instance(self, self.a, quiet=False)
        self.x.set_property(viewer.id, "REREAD_PREFS", "Y")  # no file yet: nothing to merge
        viewer.expect("stderr", r"CLIENT: atom_reread_prefs\(\)$")
        with open(os.path.join(self.home, ".pemurc.tmp"), "w") as f:
            f.write("pemu.paper: a5\n")
        self.x.set_property(viewer.id, "REREAD_PREFS", "Y")
        viewer.expect("stderr", r"CLIENT: atom_reread_prefs\(\)$")
        viewer.pemu.close()
        with open(os.path.join(self.home, ".pemurc")) as f:
            self.assertRegex(f.read(), r"(?m)^pemu\.paper:\s*a5$")

    def test_a_foreign_instance_list_is_replaced(self):
        for value, type_name in ((b"junk", "STRING"), (b"\1\2\3\4\5", "PEMU_WINDOWS")):
            with self.subTest(type=type_name, length=len(value)):
                self.x.set_property("root", "PEMU_WINDOWS", value, type=type_name, format=8)
                viewer = Instance(self, self.a)
                self.assertEqual(self.instance_list(), [viewer.id])
                viewer.pemu.close()
                self.assertIsNone(self.x.get_property("root", "PEMU_WINDOWS"))

    def test_long_and_quick_requests_arrive_whole(self):
        viewer = Instance(self, self.a)
        term = "".join(chr(ord("a") + i % 26) for i in range(200 * 1024))
        self.x.set_property(viewer.id, "FIND_STRING", term)
        match = viewer.expect("stderr", r"got back atom_find_string: \|([a-z]*)\|$")
        self.assertEqual(match.group(1), term)
        self.assertEqual(viewer.expect("stderr", r"UTF-8 search term: \|([a-z]*)\|$").group(1), term)
        # Both values must survive until the loop serves them. A fresh
        # viewer on a document with source specials: the search does not
        # start while a message (this one's question, the forward search's
        # warning) is open.
        viewer.pemu.close()
        viewer = Instance(self, self.write_dvi(rules_document(2, source_line=7), "src.dvi"))
        self.x.set_property(viewer.id, "SRC_GOTO", "7:0 r.tex")
        self.x.set_property(viewer.id, "FIND_STRING", "rules")
        viewer.expect("stderr", r"Entering source_forward_search\(7:0 r\.tex\)$")
        viewer.expect("stderr", r"Match:  line 7 on page 1")
        viewer.expect("stderr", r"UTF-8 search term: \|rules\|$")


if __name__ == "__main__":
    unittest.main()
