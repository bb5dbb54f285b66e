"""A pointer for tests on wlroots compositors, over the Wayland wire protocol itself: one
zwlr_virtual_pointer_v1 kept for the whole run, so that the seat has a pointer and clients get
its motions and buttons (a headless compositor has no input device of its own).

The wire format: each message is the object's id (u32), then the message's size in bytes
(upper 16 bits) and its opcode (lower 16 bits), then its arguments, 32-bit aligned; a string is
its length with the terminating NUL, then its bytes padded to 4."""

import os
import socket
import struct
import time

DISPLAY_ID, REGISTRY_ID = 1, 2
# wl_display requests and events
SYNC, GET_REGISTRY = 0, 1
ERROR, DELETE_ID = 0, 1
# wl_registry
BIND, GLOBAL = 0, 0
# zwlr_virtual_pointer_manager_v1
CREATE_VIRTUAL_POINTER = 0
# zwlr_virtual_pointer_v1
MOTION_ABSOLUTE, BUTTON, FRAME, DESTROY = 1, 2, 4, 8
# linux/input-event-codes.h
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
PRESSED, RELEASED = 1, 0


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


class VirtualPointer:
    def __init__(self, runtime_dir, wayland_display, width, height, timeout=10):
        self.width, self.height = width, height
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(os.path.join(runtime_dir, wayland_display))
        self.buffer = b""
        self.next_id = REGISTRY_ID + 1
        self.globals = {}
        self._send(DISPLAY_ID, GET_REGISTRY, struct.pack("=I", REGISTRY_ID))
        self.roundtrip()
        seat = self._bind("wl_seat", 1)
        manager = self._bind("zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self._new_id()
        self._send(manager, CREATE_VIRTUAL_POINTER, struct.pack("=II", seat, self.pointer))
        self.roundtrip()

    def close(self):
        try:
            self._send(self.pointer, DESTROY, b"")
            self.roundtrip()
        except OSError:
            pass
        self.sock.close()

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, obj, opcode, args):
        self.sock.sendall(struct.pack("=II", obj, (8 + len(args)) << 16 | opcode) + args)

    def _bind(self, interface, version):
        found = [name for name, (iface, _) in self.globals.items() if iface == interface]
        if not found:
            raise RuntimeError("the compositor offers no " + interface)
        new = self._new_id()
        self._send(REGISTRY_ID, BIND, struct.pack("=I", found[0]) + _string(interface)
                   + struct.pack("=II", version, new))
        return new

    def roundtrip(self):
        """Waits until the compositor has handled everything sent so far (wl_display.sync)."""
        callback = self._new_id()
        self._send(DISPLAY_ID, SYNC, struct.pack("=I", callback))
        while True:
            obj, opcode, args = self._message()
            if obj == callback:
                return
            if obj == DISPLAY_ID and opcode == ERROR:
                failed, code = struct.unpack("=II", args[:8])
                raise RuntimeError("Wayland error %d on object %d: %r" % (code, failed, args[12:]))
            if obj == REGISTRY_ID and opcode == GLOBAL:
                name, length = struct.unpack("=II", args[:8])
                interface = args[8:8 + length - 1].decode()
                at = 8 + length + (-length % 4)
                self.globals[name] = (interface, struct.unpack("=I", args[at:at + 4])[0])

    def _message(self):
        while True:
            if len(self.buffer) >= 8:
                obj, word = struct.unpack("=II", self.buffer[:8])
                size = word >> 16
                if len(self.buffer) >= size:
                    args = self.buffer[8:size]
                    self.buffer = self.buffer[size:]
                    return obj, word & 0xFFFF, args
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += chunk

    @staticmethod
    def _time():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move_to(self, x, y):
        self._send(self.pointer, MOTION_ABSOLUTE,
                   struct.pack("=IIIII", self._time(), x, y, self.width, self.height))
        self._send(self.pointer, FRAME, b"")
        self.roundtrip()

    def button(self, button, pressed):
        self._send(self.pointer, BUTTON, struct.pack("=III", self._time(), BUTTONS[button],
                                                     PRESSED if pressed else RELEASED))
        self._send(self.pointer, FRAME, b"")
        self.roundtrip()
