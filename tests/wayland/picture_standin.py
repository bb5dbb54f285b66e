"""A stand-in for the program's picture on GNOME, until the program makes its own: a native
Wayland toplevel with the picture's application id, a 96 x 96 square of one colour, that asks
the program's Shell extension to place it, as the program does, for each line read from
standard input ("x y shown", shown 1 or 0), and writes each answer ("placed" or "refused") on
standard output, and each press of a mouse button on it ("press x y", in its own pixels). With
--as-pid it names another process than its own; with --place-first "x y shown" it asks for that
place before it has a window, and waits for the answer."""

import argparse
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

APP_ID = "org.zorbelin.Zorbelin.Picture"
SIZE = 96


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--as-pid", type=int, default=0)
    ap.add_argument("--place-first", default="")
    args = ap.parse_args()
    import os
    pid = args.as_pid or os.getpid()
    # GTK 3 names a Wayland toplevel by the program's name.
    GLib.set_prgname(APP_ID)
    app = Gtk.Application(application_id=APP_ID, flags=Gio.ApplicationFlags.NON_UNIQUE)

    def place(line):
        x, y, shown = line.split()
        reply = Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync(
            "org.zorbelin.Zorbelin.Shell", "/org/zorbelin/Zorbelin/Shell",
            "org.zorbelin.Zorbelin.Shell", "PlacePicture",
            GLib.Variant("(uiib)", (pid, int(x), int(y), shown == "1")),
            GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000, None)
        print("placed" if reply.unpack()[0] else "refused", flush=True)

    def on_input(channel, condition):
        line = sys.stdin.readline()
        if not line:
            app.quit()
            return False
        place(line)
        return True

    def activate(app):
        if args.place_first:
            place(args.place_first)
        win = Gtk.ApplicationWindow(application=app, title="picture stand-in")
        win.set_decorated(False)
        win.set_default_size(SIZE, SIZE)
        win.set_resizable(False)
        css = Gtk.CssProvider()
        css.load_from_data(b"window { background-color: #ff00ff; }")
        Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                                 Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
        win.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
        # GTK hands the toplevel each press twice (its own window and its frame's): one line a
        # press, by its time.
        last = []

        def pressed(_w, e):
            if last != [e.time]:
                last[:] = [e.time]
                print("press %d %d" % (e.x, e.y), flush=True)

        win.connect("button-press-event", pressed)
        win.show_all()
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
        print("shown", flush=True)

    app.connect("activate", activate)
    app.run([])


if __name__ == "__main__":
    main()
