"""A small X11 protocol client over the local socket (standard library only):
atoms, window properties of any type and format, the window tree with
geometry and map state, and a few window operations. It is what the harness
uses to read and write properties exactly (xprop cannot write a property
whose type is its own atom) and to see whether a popup is mapped.

    c = XConnection(":5")
    c.set_property(c.root, "PEMU_WINDOWS", [0x400001], format=32)
    c.get_property(c.root, "PEMU_WINDOWS")   # Property(type_name, format, value)
"""

import os
import socket
import struct

ANY_PROPERTY_TYPE = 0
REPLACE, PREPEND, APPEND = 0, 1, 2
MAP_STATES = ("unmapped", "unviewable", "viewable")

X_CREATE_WINDOW, X_GET_WINDOW_ATTRIBUTES, X_DESTROY_WINDOW = 1, 3, 4
X_MAP_WINDOW, X_UNMAP_WINDOW, X_CONFIGURE_WINDOW, X_GET_GEOMETRY, X_QUERY_TREE = 8, 10, 12, 14, 15
X_INTERN_ATOM, X_GET_ATOM_NAME, X_CHANGE_PROPERTY = 16, 17, 18
X_DELETE_PROPERTY, X_GET_PROPERTY, X_SEND_EVENT = 19, 20, 25
X_QUERY_POINTER, X_TRANSLATE_COORDINATES, X_GET_INPUT_FOCUS = 38, 40, 43

EVENT_NAMES = {2: "KeyPress", 3: "KeyRelease", 4: "ButtonPress", 5: "ButtonRelease",
               12: "Expose", 28: "PropertyNotify", 33: "ClientMessage"}


class XError(Exception):
    def __init__(self, code, major, value):
        super().__init__("X error %d in request %d (value 0x%x)" % (code, major, value))
        self.code, self.major, self.value = code, major, value


class Property:
    """A property as read: type atom name, format (8, 16, 32) and value
    (bytes for format 8, a list of ints otherwise)."""

    def __init__(self, type_name, format, value):
        self.type, self.format, self.value = type_name, format, value

    def text(self, encoding="latin-1"):
        return bytes(self.value).decode(encoding)

    def __repr__(self):
        return "Property(%r, %d, %r)" % (self.type, self.format, self.value)

    def __eq__(self, o):
        return isinstance(o, Property) and (self.type, self.format, self.value) == (o.type, o.format, o.value)


class WindowNode:
    """A window of the tree: id, parent, children, geometry (x, y relative
    to the parent; abs_x, abs_y on the screen), map state, WM_NAME (title),
    WM_CLASS (instance, class)."""

    def __init__(self, wid, parent):
        self.id, self.parent = wid, parent
        self.children = []
        self.x = self.y = self.abs_x = self.abs_y = self.width = self.height = self.border = 0
        self.depth = 0
        self.map_state = "unmapped"
        self.title = None
        self.instance = self.wm_class = None

    @property
    def mapped(self):
        return self.map_state == "viewable"

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()

    def __repr__(self):
        return "Window(0x%x %r %r %dx%d+%d+%d %s)" % (self.id, self.title, self.wm_class, self.width,
                                                   self.height, self.abs_x, self.abs_y, self.map_state)


def _pad(n):
    return (4 - n % 4) % 4


class XConnection:
    def __init__(self, display=None, timeout=10.0):
        display = display or os.environ["DISPLAY"]
        num = display.split(":", 1)[1].split(".")[0]
        # The abstract socket first, as Xlib does: a server that ends
        # unlinks its path, which may be a newer server's of the same number.
        path = "/tmp/.X11-unix/X" + num
        for address in ("\0" + path, path):
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.settimeout(timeout)
            try:
                self.sock.connect(address)
                break
            except OSError:
                self.sock.close()
                if address == path:
                    raise
        self.seq = 0
        self.events = []
        self._atoms = {}
        self._names = {}
        self._setup()

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- wire
    def _recv(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.sock.recv(n - len(buf))
            if not chunk:
                raise ConnectionError("X server closed the connection")
            buf += chunk
        return buf

    def _setup(self):
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._recv(8)
        status, _, _, _, length = struct.unpack("<BBHHH", head)
        data = self._recv(4 * length)
        if status != 1:
            raise ConnectionError("X server refused the connection: %r" % data[:head[1]])
        (self.release, self.id_base, self.id_mask, _, vlen, self.max_request, nscreens,
         nformats) = struct.unpack_from("<IIIIHHBB", data, 0)
        off = 32 + vlen + _pad(vlen) + 8 * nformats
        (self.root, self.colormap, self.white, self.black, _, self.width, self.height, _, _, _, _,
         self.root_visual, _, _, self.root_depth, ndepths) = struct.unpack_from("<IIIIIHHHHHHIBBBB", data, off)
        self.visual_classes = {}
        off += 40
        for _ in range(ndepths):
            depth, nvis = struct.unpack_from("<BxH4x", data, off)
            off += 8
            for _ in range(nvis):
                vid, vclass = struct.unpack_from("<IB", data, off)
                self.visual_classes[vid] = (vclass, depth)
                off += 24
        self._next_id = 0

    def new_id(self):
        self._next_id += 1
        return self.id_base | (self._next_id & self.id_mask)

    def _send(self, data):
        self.seq = (self.seq + 1) & 0xFFFF
        self.sock.sendall(data)
        return self.seq

    def _reply(self, seq):
        while True:
            pkt = self._recv(32)
            kind = pkt[0]
            if kind == 0:
                code, eseq, value, _, major = struct.unpack_from("<BHIHB", pkt, 1)
                if eseq == seq:
                    raise XError(code, major, value)
                continue
            if kind == 1:
                rseq, extra = struct.unpack_from("<HI", pkt, 2)
                body = pkt + self._recv(4 * extra)
                if rseq == seq:
                    return body
                continue
            self.events.append(pkt)

    def request(self, opcode, data1, body, reply):
        length = 1 + (len(body) + 3) // 4
        msg = struct.pack("<BBH", opcode, data1, length) + body + b"\0" * _pad(len(body))
        seq = self._send(msg)
        if reply:
            return self._reply(seq)
        return seq

    def sync(self):
        """A round trip: every error of earlier requests is raised here."""
        self.request(X_GET_INPUT_FOCUS, 0, b"", True)

    # -- atoms
    def atom(self, name, only_if_exists=False):
        if name in self._atoms:
            return self._atoms[name]
        n = name.encode("latin-1")
        r = self.request(X_INTERN_ATOM, 1 if only_if_exists else 0,
                         struct.pack("<H2x", len(n)) + n, True)
        a = struct.unpack_from("<I", r, 8)[0]
        if a:
            self._atoms[name] = a
            self._names[a] = name
        return a

    def atom_name(self, atom):
        if atom == 0:
            return None
        if atom in self._names:
            return self._names[atom]
        r = self.request(X_GET_ATOM_NAME, 0, struct.pack("<I", atom), True)
        n = struct.unpack_from("<H", r, 8)[0]
        name = r[32:32 + n].decode("latin-1")
        self._names[atom] = name
        self._atoms[name] = atom
        return name

    # -- properties
    def get_property(self, window, name, type=None, delete=False):
        """The whole property, or None when the window lacks it. `type`
        (an atom name) asks for that type only (a property of another type
        then comes back with an empty value, as from Xlib)."""
        prop = self.atom(name)
        req_type = self.atom(type) if type else ANY_PROPERTY_TYPE
        r = self.request(X_GET_PROPERTY, 1 if delete else 0,
                         struct.pack("<IIIII", window, prop, req_type, 0, 0x3FFFFFFF), True)
        fmt = r[1]
        ptype, after, n = struct.unpack_from("<III", r, 8)
        if ptype == 0:
            return None
        raw = r[32:32 + n * fmt // 8]
        if fmt == 8:
            value = bytes(raw)
        elif fmt == 16:
            value = list(struct.unpack("<%dH" % n, raw))
        elif fmt == 32:
            value = list(struct.unpack("<%dI" % n, raw))
        else:
            value = b""
        return Property(self.atom_name(ptype), fmt, value)

    def set_property(self, window, name, value, type=None, format=None, mode=REPLACE):
        """Writes a property: value is str/bytes (format 8) or a list of ints
        (format 32 unless given). `type` defaults to the property's own name
        (the convention of the viewer's protocol); "STRING", "CARDINAL",
        "WINDOW", "ATOM" and any other atom name are accepted."""
        if isinstance(value, str):
            value = value.encode("latin-1")
        if format is None:
            format = 8 if isinstance(value, (bytes, bytearray)) else 32
        if format == 8:
            data, n = bytes(value), len(value)
        elif format == 16:
            data, n = struct.pack("<%dH" % len(value), *value), len(value)
        else:
            data, n = struct.pack("<%dI" % len(value), *value), len(value)
        body = struct.pack("<IIIB3xI", window, self.atom(name), self.atom(type or name), format, n) + data
        self.request(X_CHANGE_PROPERTY, mode, body, False)
        self.sync()

    def delete_property(self, window, name):
        self.request(X_DELETE_PROPERTY, 0, struct.pack("<II", window, self.atom(name)), False)
        self.sync()

    # -- windows
    def query_tree(self, window):
        r = self.request(X_QUERY_TREE, 0, struct.pack("<I", window), True)
        root, parent, n = struct.unpack_from("<IIH", r, 8)
        return parent, list(struct.unpack_from("<%dI" % n, r, 32))

    def geometry(self, window):
        """(x, y, width, height, border, depth)."""
        r = self.request(X_GET_GEOMETRY, 0, struct.pack("<I", window), True)
        depth = r[1]
        x, y, w, h, b = struct.unpack_from("<hhHHH", r, 12)
        return x, y, w, h, b, depth

    def attributes(self, window):
        """(map state name, override-redirect, visual id, window class)."""
        r = self.request(X_GET_WINDOW_ATTRIBUTES, 0, struct.pack("<I", window), True)
        visual, wclass = struct.unpack_from("<IH", r, 8)
        return MAP_STATES[r[26]], bool(r[27]), visual, wclass

    def all_event_masks(self, window):
        """The union of what every client selects on a window."""
        r = self.request(X_GET_WINDOW_ATTRIBUTES, 0, struct.pack("<I", window), True)
        return struct.unpack_from("<I", r, 32)[0]

    def translate(self, window, x=0, y=0, to=None):
        r = self.request(X_TRANSLATE_COORDINATES, 0,
                         struct.pack("<IIhh", window, to or self.root, x, y), True)
        return struct.unpack_from("<hh", r, 12)

    def query_pointer(self, window=None):
        """(root_x, root_y, x, y, child): the pointer on the screen and
        relative to `window` (default the root), and the child of `window`
        that holds it (0 for none)."""
        r = self.request(X_QUERY_POINTER, 0, struct.pack("<I", window or self.root), True)
        child, root_x, root_y, x, y = struct.unpack_from("<Ihhhh", r, 12)
        return root_x, root_y, x, y, child

    def wm_class(self, window):
        p = self.get_property(window, "WM_CLASS")
        if p is None or p.format != 8:
            return None, None
        parts = bytes(p.value).split(b"\0")
        return (parts[0].decode("latin-1") if parts else None,
                parts[1].decode("latin-1") if len(parts) > 1 else None)

    def title(self, window):
        p = self.get_property(window, "_NET_WM_NAME")
        if p is not None and p.format == 8:
            return bytes(p.value).decode("utf-8", "replace")
        p = self.get_property(window, "WM_NAME")
        if p is not None and p.format == 8:
            return bytes(p.value).decode("latin-1")
        return None

    def tree(self, window=None):
        """The WindowNode tree below `window` (default the root)."""
        window = window or self.root
        root = WindowNode(window, None)
        self._fill(root, 0, 0)
        return root

    def _fill(self, node, px, py):
        try:
            node.x, node.y, node.width, node.height, node.border, node.depth = self.geometry(node.id)
            node.map_state = self.attributes(node.id)[0]
            node.title = self.title(node.id)
            node.instance, node.wm_class = self.wm_class(node.id)
            _, kids = self.query_tree(node.id)
        except XError:
            return  # the window went away meanwhile
        if node.parent is None:
            node.abs_x, node.abs_y = 0, 0
        else:
            node.abs_x, node.abs_y = px + node.x + node.border, py + node.y + node.border
        for k in kids:
            child = WindowNode(k, node)
            node.children.append(child)
            self._fill(child, node.abs_x, node.abs_y)

    def create_window(self, x=0, y=0, width=10, height=10, parent=None, map=True,
                      override_redirect=False, event_mask=0, background=None, border_width=0, border=None):
        """A plain InputOutput window (for example a stand-in instance);
        background and border are pixel values."""
        wid = self.new_id()
        mask, values = 0, []
        if background is not None:
            mask |= 0x2
            values.append(background)
        if border is not None:
            mask |= 0x8
            values.append(border)
        if override_redirect:
            mask |= 0x200
            values.append(1)
        if event_mask:
            mask |= 0x800
            values.append(event_mask)
        body = struct.pack("<IIhhHHHHII", wid, parent or self.root, x, y, width, height, border_width, 1, 0, mask)
        body += struct.pack("<%dI" % len(values), *values)
        self.request(X_CREATE_WINDOW, 0, body, False)
        if map:
            self.request(X_MAP_WINDOW, 0, struct.pack("<I", wid), False)
        self.sync()
        return wid

    def move_window(self, wid, x, y):
        """A ConfigureWindow of the position only (a window manager that
        reparents takes it as a request for its frame)."""
        body = struct.pack("<IH2xii", wid, 0x3, x, y)
        self.request(X_CONFIGURE_WINDOW, 0, body, False)
        self.sync()

    def destroy_window(self, wid):
        self.request(X_DESTROY_WINDOW, 0, struct.pack("<I", wid), False)
        self.sync()

    def send_client_message(self, window, type_name, data32=(), format=32, event_mask=0, propagate=False):
        """Sends a ClientMessage (five 32-bit data items) to a window."""
        d = list(data32) + [0] * (5 - len(data32))
        ev = struct.pack("<BBHII5I", 33, format, 0, window, self.atom(type_name), *d)
        body = struct.pack("<II", window, event_mask) + ev
        self.request(X_SEND_EVENT, 1 if propagate else 0, body, False)
        self.sync()
