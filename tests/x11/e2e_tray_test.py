"""The tray icon on both kinds of tray: tint2 (XEmbed: the icon is a window of the program inside
the panel), xfce4-panel's status tray (it offers both kinds; the program's icon is a
StatusNotifierItem there: the panel draws it and shows the menu the program exports over D-Bus)
and lxqt-panel's status notifier (D-Bus only). On each, with the panel started before the
program, after it, or restarted: the icon appears, a right click on it opens the program's menu
(its entries read back from the exported menu for a status item), About shows the About box,
Exit ends the program with status 0. The clicks are real input on the panel."""
# window managers: openbox xfwm4

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as xh  # noqa: E402
from x11harness import Paths, wait_for  # noqa: E402

ABOUT = "关于       "
ENTRIES = ["关于", "-", "退出"]

TINT2RC = """panel_items = S
panel_size = 100% 32
panel_position = bottom center horizontal
panel_layer = top
systray_padding = 4 4 4
systray_icon_size = 24
"""

# One panel along the bottom with nothing but the status tray, whose first icon sits at its left.
XFCE_PANEL_XML = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

# lxqt-panel with its status notifier alone: a tray of D-Bus only, no XEmbed selection.
LXQT_PANEL_CONF = """[General]
__userfile__=true

[panel1]
alignment=-1
plugins=statusnotifier
position=Bottom
panelSize=32
iconSize=22
width=100
widthPercent=true

[statusnotifier]
type=statusnotifier
"""

WATCHER = "org.kde.StatusNotifierWatcher"

# What each panel is: its program, whether it holds the XEmbed selection, whether it hosts
# status items, and the window class of its menus.
PANELS = {
    "tint2": {"program": "tint2", "xembed": True, "sni": False, "menu_class": None},
    "xfce": {"program": "xfce4-panel", "xembed": True, "sni": True, "menu_class": "wrapper-2.0"},
    "lxqt": {"program": "lxqt-panel", "xembed": False, "sni": True, "menu_class": "lxqt-panel"},
}


class Bus:
    """The test's session bus, as a StatusNotifierItem host sees it."""

    def __init__(self, address):
        import dbus
        self.dbus = dbus
        self.conn = dbus.bus.BusConnection(address)

    def close(self):
        self.conn.close()

    def items(self):
        """The items registered with the panel's watcher: (bus name, object path)."""
        try:
            watcher = self.conn.get_object(WATCHER, "/StatusNotifierWatcher", introspect=False)
            names = watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                                dbus_interface="org.freedesktop.DBus.Properties")
        except self.dbus.DBusException:
            return []
        found = []
        for n in names:
            service, _, path = str(n).partition("/")
            found.append((service, "/" + path if path else "/StatusNotifierItem"))
        return found

    def pid_of(self, service):
        return int(self.conn.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                   .GetConnectionUnixProcessID(service, dbus_interface="org.freedesktop.DBus"))

    def layout_of(self, service, path):
        """The item's exported menu (its object) and its top-level entries: (id, label),
        "-" for a separator."""
        item = self.conn.get_object(service, path, introspect=False)
        menu_path = item.Get("org.kde.StatusNotifierItem", "Menu",
                             dbus_interface="org.freedesktop.DBus.Properties")
        menu = self.conn.get_object(service, menu_path, introspect=False)
        try:
            _, layout = menu.GetLayout(0, -1, self.dbus.Array([], signature="s"),
                                       dbus_interface="com.canonical.dbusmenu")
        except self.dbus.DBusException as e:
            raise AssertionError("no menu exported at %s: %s" % (menu_path, e))
        entries = []
        for child in layout[2]:
            props = child[1]
            if props.get("type") == "separator":
                entries.append((int(child[0]), "-"))
            else:
                entries.append((int(child[0]), str(props.get("label", ""))))
        return menu, entries

    def menu_of(self, service, path):
        return [label for _, label in self.layout_of(service, path)[1]]

    def choose(self, service, path, label):
        """The host's call for a click on an entry; returns once the program has taken it."""
        menu, entries = self.layout_of(service, path)
        entry = [i for i, x in entries if x.strip() == label][0]
        menu.Event(entry, "clicked", self.dbus.String("", variant_level=1), self.dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")
        # The program answers the call first and acts on the entry from its queue; a later
        # call is queued behind it, so once that is answered the choice has been taken.
        self.layout_of(service, path)


class TrayTest(xh.RidingCase):

    def setUp(self):
        super().setUp()
        # Another window below A: the bottom-most window hides the picture.
        self.desktop.make_window("B", 20, 20, 200, 150)
        self.a = self.desktop.make_window("A", 300, 250, 600, 350)
        self.bus = None

    def tearDown(self):
        if self.bus:
            self.bus.close()
        super().tearDown()

    # --- The panels ---

    def start_panel(self, kind):
        log = open(os.path.join(Paths.work, self.id().split(".")[-1] + "." + kind + ".log"), "w")
        self.addCleanup(log.close)
        self.kind = kind
        if kind == "tint2":
            rc = os.path.join(Paths.work, "tint2rc")
            with open(rc, "w") as f:
                f.write(TINT2RC)
            return self.desktop.spawn(["tint2", "-c", rc], log)
        if kind == "lxqt":
            folder = os.path.join(Paths.work, ".config", "lxqt")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "panel.conf"), "w") as f:
                f.write(LXQT_PANEL_CONF)
            return self.desktop.spawn(["lxqt-panel"], log)
        # Its settings come from xfconfd, which the bus starts, from the test's own HOME.
        channel = os.path.join(Paths.work, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel, exist_ok=True)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
            f.write(XFCE_PANEL_XML)
        return self.desktop.spawn(["xfce4-panel"], log)

    def wait_tray(self, kind):
        """The panel's tray up: the XEmbed selection held, a status item host registered, as
        the panel offers them."""
        if PANELS[kind]["xembed"]:
            wait_for(self.desktop.has_tray, 30, kind + "'s tray")
        if PANELS[kind]["sni"]:
            self.bus = self.bus or Bus(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
            wait_for(lambda: self.host_registered(), 30, kind + "'s status item host")

    def tray_gone(self, kind):
        if PANELS[kind]["xembed"]:
            return not self.desktop.has_tray()
        return not self.host_registered()

    def host_registered(self):
        try:
            watcher = self.bus.conn.get_object(WATCHER, "/StatusNotifierWatcher",
                                               introspect=False)
            return bool(watcher.Get(WATCHER, "IsStatusNotifierHostRegistered",
                                    dbus_interface="org.freedesktop.DBus.Properties"))
        except self.bus.dbus.DBusException:
            return False

    def item_of_program(self):
        """The program's StatusNotifierItem, if it registered one."""
        for service, path in self.bus.items():
            try:
                if self.bus.pid_of(service) == self.proc.pid:
                    return service, path
            except self.bus.dbus.DBusException:
                pass
        return None

    def sni_icon_point(self, kind):
        """Where the panel draws the first status item's icon: at the left of the status tray
        plugin's window (xfce4-panel runs the plugin in a process of its own, whose window the
        panel embeds) or of the panel (lxqt-panel)."""
        if kind == "xfce":
            found = self.desktop.embedded_windows_of("wrapper-2.0", 1)
        else:
            found = [{"rect": self.desktop.outer_rect(w["id"])}
                     for w in self.desktop.windows_of("lxqt-panel")
                     if w["mapped"] and not w["override"]]
        if not found or not found[0]["rect"]:
            return None
        r = found[0]["rect"]
        h = r[3] - r[1]
        return r[0] + h // 2, r[1] + h // 2

    # --- The menus ---

    def program_menu(self):
        """The program's popup menu. The icon's tooltip, shown while the pointer rests on the
        icon, is an override-redirect window of the program too: it is told by its type."""
        tooltip = self.desktop.atom("_NET_WM_WINDOW_TYPE_TOOLTIP")
        for w in self.desktop.windows_of("zorbelin"):
            if w["override"] and w["mapped"] and w["id"] != self.pic:
                win = self.desktop.d.create_resource_object("window", w["id"])
                try:
                    types = win.get_full_property(self.desktop.atom("_NET_WM_WINDOW_TYPE"),
                                                  xh.Xatom.ATOM)
                except xh.xerror.XError:
                    continue
                if not types or tooltip not in types.value:
                    return w["id"]
        return None

    def panel_menu(self):
        """The menu window the panel shows for a status item."""
        for c in reversed(self.desktop.stacking()):
            w = self.desktop.d.create_resource_object("window", c)
            try:
                attrs = w.get_attributes()
                cls = w.get_wm_class()
            except xh.xerror.XError:
                continue
            if attrs.override_redirect and attrs.map_state == xh.X.IsViewable and cls and \
                    cls[0] == PANELS[self.kind]["menu_class"]:
                g = self.desktop.geometry(c)
                if g[2] > 20 and g[3] > 20:
                    return c
        return None

    def item_points(self, menu):
        """The first entry near the menu's top, the last near its bottom."""
        g = self.desktop.geometry(menu)
        return (g[0] + g[2] // 2, g[1] + 12), (g[0] + g[2] // 2, g[1] + g[3] - 12)

    def open_menu_from_icon(self, icon):
        """A right click on the icon, then the menu it opened: the program's own for XEmbed,
        the panel's for a StatusNotifierItem. Clicked again while none opens: a box that was
        just closed holds the menu's path until its loop has ended."""
        kind, at = icon
        menu = self.program_menu if kind == "xembed" else self.panel_menu
        deadline = time.monotonic() + 10
        while True:
            self.desktop.click(*at, button=3)
            try:
                return wait_for(menu, 2, "a menu")
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError("no menu from a right click on the %s icon at %s"
                                         % (kind, at))

    def wait_icon(self, kind):
        """The icon on the panel, whichever kind it is, and the point to click."""
        def seen():
            embedded = self.desktop.embedded_windows_of("zorbelin")
            if embedded:
                r = embedded[0]["rect"]
                return "xembed", ((r[0] + r[2]) // 2, (r[1] + r[3]) // 2)
            if PANELS[kind]["sni"] and self.item_of_program():
                at = self.sni_icon_point(kind)
                return ("sni", at) if at else None
            return None
        return wait_for(seen, 20, "the program's icon on " + kind)

    def run_both_entries(self, kind, icon):
        """About from the tray's menu shows the About box, while which the menu's path stays
        closed, as a right click on the picture does; Exit ends the program. A status item
        opens the program's own menu on a left click, as an XEmbed icon does on either."""
        d = self.desktop
        if icon[0] == "sni":
            # A left click activates the item: the program opens its own menu at the pointer.
            d.click(*icon[1])
            own = wait_for(self.program_menu, 10, "the program's menu from a left click")
            g = d.geometry(own)
            self.assertLessEqual(min(abs(g[0] - icon[1][0]), abs(g[0] + g[2] - icon[1][0])), 2,
                                 "the menu at the pointer: %s" % g)
            d.key("Escape")
            wait_for(lambda: self.program_menu() is None, 10, "the program's menu closed")
        menu = self.open_menu_from_icon(icon)
        if icon[0] == "sni":
            labels = [x.strip() for x in self.bus.menu_of(*self.item_of_program())]
            self.assertEqual(labels, ENTRIES, "the exported menu is the program's")
        d.screenshot(os.path.join(Paths.work, "%s.%s.menu.png" % (self.id().split(".")[-1],
                                                                  kind)))
        first, last = self.item_points(menu)
        d.click(*first)
        about = wait_for(lambda: self.box(ABOUT), 10, "the About box")
        wait_for(lambda: d.active() == about, 10, "the About box active")
        if icon[0] == "sni":
            # The panel shows its menu whatever the program does; Exit chosen there does
            # nothing while the box is open. Chosen as the panel does it, but by the test, so
            # that the choice reaches the program before the key that closes the box.
            self.bus.choose(*self.item_of_program(), "退出")
        else:
            d.click(*icon[1], button=3)
            # The right click reaches the program while the box is still open.
            d.clicks_delivered()
        d.key("Return")
        wait_for(lambda: self.box(ABOUT) is None, 10, "the About box closed by Return")
        self.assertIsNone(self.proc.poll(), "the program runs on after About")
        self.assertIsNone(self.program_menu(), "no menu opened while the box was open")
        menu = self.open_menu_from_icon(icon)
        _, last = self.item_points(menu)
        d.click(*last)
        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(d.windows_of("zorbelin"), [])

    def check(self, kind, order):
        if order == "program first":
            self.start(self.character("tray"))
            self.pic = self.wait_picture()
            self.desktop.activate(self.a)
            self.wait_place(self.corner(self.a.id), "the picture on A")
            self.start_panel(kind)
            self.wait_tray(kind)
        else:
            panel = self.start_panel(kind)
            self.wait_tray(kind)
            self.start(self.character("tray"))
            self.pic = self.wait_picture()
            if order == "panel restarted":
                self.wait_icon(kind)
                self.desktop.end(panel)
                wait_for(lambda: self.tray_gone(kind), 10, "the tray gone")
                self.start_panel(kind)
                self.wait_tray(kind)
        icon = self.wait_icon(kind)
        if PANELS[kind]["sni"]:
            self.assertEqual(icon[0], "sni", kind + " shows the icon as a status item")
            self.assertEqual(self.desktop.embedded_windows_of("zorbelin"), [],
                             "and not as an embedded window")
        self.run_both_entries(kind, icon)

    def test_no_session_bus_xembed_still(self):
        """Without a session bus named, the program uses none: on xfce4-panel, which offers both
        kinds, its icon is an XEmbed one, and the right click opens the program's own menu."""
        if shutil.which("xfce4-panel") is None:
            self.skipTest("xfce4-panel is not installed")
        env = dict(self.desktop.env)
        del env["DBUS_SESSION_BUS_ADDRESS"]
        self.start(self.character("tray"), env)
        self.pic = self.wait_picture()
        self.start_panel("xfce")
        self.wait_tray("xfce")
        icon = self.wait_icon("xfce")
        self.assertEqual(icon[0], "xembed")
        self.assertIsNone(self.item_of_program(), "no status item on the panel's bus")
        menu = self.open_menu_from_icon(icon)
        _, last = self.item_points(menu)
        self.desktop.click(*last)
        self.assertEqual(self.wait_exit(), 0)


ORDERS = ["panel first", "program first", "panel restarted"]
for _kind in PANELS:
    for _order in ORDERS:
        def _test(self, kind=_kind, order=_order):
            tool = PANELS[kind]["program"]
            if shutil.which(tool) is None:
                self.skipTest(tool + " is not installed")
            self.check(kind, order)
        _test.__name__ = "test_%s_%s" % (_kind, _order.replace(" ", "_"))
        setattr(TrayTest, _test.__name__, _test)


if __name__ == "__main__":
    xh.main()
