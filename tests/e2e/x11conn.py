"""A minimal X11 client over the raw protocol: reads the clipboard and asks windows to close,
so the end-to-end tests need no clipboard tool and no window manager."""

import os
import socket
import struct
import time

# Request opcodes and event codes of the core protocol that this reader uses.
_CREATE_WINDOW = 1
_INTERN_ATOM = 16
_GET_PROPERTY = 20
_GET_SELECTION_OWNER = 23
_SET_SELECTION_OWNER = 22
_CONVERT_SELECTION = 24
_SEND_EVENT = 25
_CLIENT_MESSAGE = 33
_SELECTION_NOTIFY = 31


class X11Error(Exception):
    pass


def _pad(n):
    return (4 - n % 4) % 4


class X11Connection:
    """One connection to a local X server."""

    def __init__(self, display, timeout=5.0):
        number = display.lstrip(":").split(".")[0]
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(timeout)
        self._sock.connect("/tmp/.X11-unix/X" + number)
        self._seq = 0
        self._events = []
        self._atoms = {}
        self._setup()
        self._window = self._new_id()
        # An input-only window is enough to receive the converted data as a property.
        self._request(_CREATE_WINDOW, 0, struct.pack("<IIhhHHHHII", self._window, self._root,
                                                     0, 0, 1, 1, 0, 2, 0, 0))

    def close(self):
        self._sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- connection ------------------------------------------------------------------------

    def _recv(self, n):
        data = b""
        while len(data) < n:
            chunk = self._sock.recv(n - len(data))
            if not chunk:
                raise X11Error("X server closed the connection")
            data += chunk
        return data

    def _setup(self):
        # Our own Xvfb runs without access control, so no authorisation is sent.
        self._sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._recv(8)
        extra = self._recv(struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            raise X11Error("X server refused the connection: %r" % extra[: head[1]])
        self._id_base, self._id_mask = struct.unpack_from("<II", extra, 4)
        vendor_len = struct.unpack_from("<H", extra, 16)[0]
        formats = extra[21]
        screen = 32 + vendor_len + _pad(vendor_len) + 8 * formats
        self._root = struct.unpack_from("<I", extra, screen)[0]
        self._next_id = 1

    def _new_id(self):
        rid = self._id_base | (self._next_id & self._id_mask)
        self._next_id += 1
        return rid

    def _request(self, opcode, data_byte, body):
        body += b"\0" * _pad(len(body))
        self._sock.sendall(struct.pack("<BBH", opcode, data_byte, 1 + len(body) // 4) + body)
        self._seq = (self._seq + 1) & 0xFFFF
        return self._seq

    def _read_packet(self):
        packet = self._recv(32)
        if packet[0] == 1:
            packet += self._recv(struct.unpack_from("<I", packet, 4)[0] * 4)
        return packet

    def _reply(self, seq):
        while True:
            packet = self._read_packet()
            if packet[0] == 0:
                raise X11Error("X error %d for request %d" % (packet[1], packet[10]))
            if packet[0] == 1:
                if struct.unpack_from("<H", packet, 2)[0] == seq:
                    return packet
                continue
            self._events.append(packet)

    # ---- atoms and selections --------------------------------------------------------------

    def atom(self, name):
        if name not in self._atoms:
            raw = name.encode("latin-1")
            seq = self._request(_INTERN_ATOM, 0, struct.pack("<Hxx", len(raw)) + raw)
            self._atoms[name] = struct.unpack_from("<I", self._reply(seq), 8)[0]
        return self._atoms[name]

    def owner(self, selection="CLIPBOARD"):
        """The window that owns the selection, or 0."""
        seq = self._request(_GET_SELECTION_OWNER, 0, struct.pack("<I", self.atom(selection)))
        return struct.unpack_from("<I", self._reply(seq), 8)[0]

    def own(self, selection="CLIPBOARD"):
        """Takes the selection over with nothing in it, so that a later owner change shows that
        someone has put data there since."""
        self._request(_SET_SELECTION_OWNER, 0,
                      struct.pack("<III", self._window, self.atom(selection), 0))
        deadline = time.monotonic() + 5
        while self.owner(selection) != self._window:
            if time.monotonic() > deadline:
                raise X11Error("could not take the selection over")
            time.sleep(0.02)

    def wait_new_owner(self, selection="CLIPBOARD", timeout=5.0):
        """Waits until a window other than ours owns the selection; False on timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.owner(selection) not in (0, self._window):
                return True
            time.sleep(0.02)
        return False

    def _wait_notify(self, deadline):
        while time.monotonic() < deadline:
            for i, event in enumerate(self._events):
                if event[0] & 0x7F == _SELECTION_NOTIFY:
                    del self._events[i]
                    return struct.unpack_from("<I", event, 20)[0]
            try:
                packet = self._read_packet()
            except socket.timeout:
                break
            if packet[0] == 0:
                raise X11Error("X error %d" % packet[1])
            if packet[0] != 1:
                self._events.append(packet)
        raise X11Error("the clipboard owner did not answer")

    def get(self, target, selection="CLIPBOARD", timeout=5.0):
        """The bytes the owner gives for target, or None when it offers no such target."""
        prop = self.atom("TESSARY_E2E_DATA")
        self._request(_CONVERT_SELECTION, 0,
                      struct.pack("<IIIII", self._window, self.atom(selection), self.atom(target),
                                  prop, 0))
        if self._wait_notify(time.monotonic() + timeout) == 0:
            return None
        seq = self._request(_GET_PROPERTY, 1,
                            struct.pack("<IIIII", self._window, prop, 0, 0, 0x4000000))
        reply = self._reply(seq)
        fmt = reply[1]
        count = struct.unpack_from("<I", reply, 16)[0]
        if self.atom("INCR") == struct.unpack_from("<I", reply, 8)[0]:
            raise X11Error("incremental transfers are not supported; keep test texts small")
        return bytes(reply[32: 32 + count * max(fmt // 8, 1)])

    def targets(self, selection="CLIPBOARD"):
        """The names of the targets the owner offers."""
        data = self.get("TARGETS", selection) or b""
        names = []
        for (atom,) in struct.iter_unpack("<I", data):
            names.append(self._atom_name(atom))
        return names

    def _atom_name(self, atom):
        for name, value in self._atoms.items():
            if value == atom:
                return name
        seq = self._request(17, 0, struct.pack("<I", atom))  # GetAtomName
        reply = self._reply(seq)
        length = struct.unpack_from("<H", reply, 8)[0]
        name = reply[32: 32 + length].decode("latin-1")
        self._atoms[name] = atom
        return name

    def request_close(self, window):
        """Asks a window to close as a window manager's close control would."""
        event = struct.pack("<BBHII5I", _CLIENT_MESSAGE, 32, 0, window, self.atom("WM_PROTOCOLS"),
                            self.atom("WM_DELETE_WINDOW"), 0, 0, 0, 0)
        self._request(_SEND_EVENT, 0, struct.pack("<II", window, 0) + event)
        self.owner()  # a round trip, so the request has reached the server on return

    def text(self, selection="CLIPBOARD"):
        data = self.get("UTF8_STRING", selection)
        return None if data is None else data.decode("utf-8")


if __name__ == "__main__":
    with X11Connection(os.environ.get("DISPLAY", ":0")) as reader:
        print(reader.targets())
        print(repr(reader.text()))
