/* Zorbelin's GNOME Shell extension.
 *
 * A Wayland client learns nothing of other clients' windows, so the shell tells the program:
 * which window has the focus, that window's frame in screen pixels, whether the focus is the
 * desktop or nothing, and the windows there are, with the X id of XWayland's (the program knows
 * its own dialogs by their X ids). It says so on the session bus, as the signal StateChanged
 * whenever any of it changes, and as the reply to GetState.
 *
 * It also places the program's picture, a toplevel with the application id
 * org.zorbelin.Zorbelin.Picture: at exactly the place asked, also where the shell's rules would
 * keep a window below the top bar, above the other windows, out of the overview and the
 * window switcher, and never with the focus. Only the process that owns the picture may place
 * it. A place asked for before the shell has the picture's window is kept for it: the request
 * comes on the bus, the window on the program's Wayland connection, and either may come first.
 */

const { Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;
const Workspace = imports.ui.workspace;

const BUS_NAME = 'org.zorbelin.Zorbelin.Shell';
const OBJECT_PATH = '/org/zorbelin/Zorbelin/Shell';
const PICTURE_APP_ID = 'org.zorbelin.Zorbelin.Picture';
// Where a picture that is not shown is kept, as the program keeps its own picture elsewhere.
const HIDING_PLACE = [-300, -300];

// The state: serial, focused window (Meta id, 0 for none), its X id (0 for a native one),
// whether the focus is the desktop, whether a frame is known and the frame (left, top, right,
// bottom), the windows (Meta id, X id, a desktop window), presses of a mouse button seen.
const STATE = 'ttubbiiiia(tub)t';
const STATE_ARGS = `
      <arg type="t" name="serial"/>
      <arg type="t" name="window"/>
      <arg type="u" name="xid"/>
      <arg type="b" name="desktop"/>
      <arg type="b" name="has_frame"/>
      <arg type="i" name="left"/>
      <arg type="i" name="top"/>
      <arg type="i" name="right"/>
      <arg type="i" name="bottom"/>
      <arg type="a(tub)" name="windows"/>
      <arg type="t" name="presses"/>`;

const INTERFACE = `
<node>
  <interface name="org.zorbelin.Zorbelin.Shell">
    <method name="GetState">${STATE_ARGS.replace(/<arg /g, '<arg direction="out" ')}
    </method>
    <method name="GetFrame">
      <arg type="t" direction="in" name="window"/>
      <arg type="b" direction="out" name="known"/>
      <arg type="i" direction="out" name="left"/>
      <arg type="i" direction="out" name="top"/>
      <arg type="i" direction="out" name="right"/>
      <arg type="i" direction="out" name="bottom"/>
    </method>
    <method name="Activate">
      <arg type="t" direction="in" name="window"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <method name="PlacePicture">
      <arg type="u" direction="in" name="pid"/>
      <arg type="i" direction="in" name="x"/>
      <arg type="i" direction="in" name="y"/>
      <arg type="b" direction="in" name="shown"/>
      <arg type="b" direction="out" name="placed"/>
    </method>
    <signal name="StateChanged">${STATE_ARGS}
    </signal>
  </interface>
</node>`;

function isPicture(window) {
    return window.get_wm_class() === PICTURE_APP_ID;
}

function xidOf(window) {
    if (window.get_client_type() !== Meta.WindowClientType.X11)
        return 0;
    // An X11 window describes itself by its X id, in hexadecimal.
    const xid = parseInt(window.get_description(), 16);
    return Number.isFinite(xid) ? xid : 0;
}

function windows() {
    return global.get_window_actors().map(actor => actor.meta_window)
        .filter(w => w && !w.is_override_redirect() && !isPicture(w));
}

function moveActor(actor, group) {
    const parent = actor.get_parent();
    if (parent === group)
        return;
    if (parent)
        parent.remove_child(actor);
    group.add_child(actor);
}

function findWindow(id) {
    return windows().find(w => w.get_id() === id) || null;
}

class ZorbelinShell {
    constructor() {
        this._serial = 0;
        this._presses = 0;
        this._focus = null;
        this._focusSignals = [];
        this._lastOther = null;
        this._pictures = new Map();
        this._pids = new Map();
        this._senderWatches = new Map();
        // The place each process last asked for its picture, by its pid.
        this._asked = new Map();
        this._signals = [];
        this._watched = new Map();
        this._emitId = 0;
    }

    enable() {
        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);

        this._connect(global.display, 'notify::focus-window', () => this._onFocus());
        this._connect(global.display, 'window-created', (_d, w) => this._onCreated(w));
        this._connect(global.window_manager, 'destroy', () => this._changed());
        this._connect(Main.overview, 'showing', () => this._changed());
        this._connect(Main.overview, 'hidden', () => this._changed());
        this._connect(global.stage, 'captured-event', (_s, event) => {
            if (event.type() === imports.gi.Clutter.EventType.BUTTON_PRESS) {
                this._presses++;
                this._changed();
            }
            return imports.gi.Clutter.EVENT_PROPAGATE;
        });
        for (const w of windows())
            this._watchWindow(w);
        for (const actor of global.get_window_actors()) {
            if (isPicture(actor.meta_window))
                this._adoptPicture(actor.meta_window);
        }

        // The picture stays out of the overview and the window switcher.
        this._overviewWindow = Workspace.Workspace.prototype._isOverviewWindow;
        const overviewWindow = this._overviewWindow;
        Workspace.Workspace.prototype._isOverviewWindow = function (window) {
            return !isPicture(window) && overviewWindow.call(this, window);
        };
        this._tabList = Meta.Display.prototype.get_tab_list;
        const tabList = this._tabList;
        Meta.Display.prototype.get_tab_list = function (...args) {
            return tabList.apply(this, args).filter(w => !isPicture(w));
        };

        this._onFocus();
    }

    disable() {
        Workspace.Workspace.prototype._isOverviewWindow = this._overviewWindow;
        Meta.Display.prototype.get_tab_list = this._tabList;
        if (this._emitId) {
            GLib.source_remove(this._emitId);
            this._emitId = 0;
        }
        this._watchFocus(null);
        for (const [object, id] of this._signals)
            object.disconnect(id);
        this._signals = [];
        for (const [window, ids] of this._watched)
            ids.forEach(id => window.disconnect(id));
        this._watched.clear();
        for (const [window, picture] of this._pictures)
            this._releasePicture(window, picture, true);
        this._pictures.clear();
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
        this._dbus = null;
        for (const id of this._senderWatches.values())
            Gio.bus_unwatch_name(id);
        this._senderWatches.clear();
        this._pids.clear();
        this._asked.clear();
        this._lastOther = null;
    }

    _connect(object, signal, handler) {
        this._signals.push([object, object.connect(signal, handler)]);
    }

    // --- What the program is told ---

    _onCreated(window) {
        if (isPicture(window))
            this._adoptPicture(window);
        else
            this._watchWindow(window);
        this._changed();
    }

    _watchWindow(window) {
        if (this._watched.has(window))
            return;
        // Its type and class can come after it is made (XWayland's windows).
        const ids = [
            window.connect('unmanaged', () => {
                ids.forEach(id => window.disconnect(id));
                this._watched.delete(window);
                if (this._lastOther === window)
                    this._lastOther = null;
                this._changed();
            }),
            window.connect('notify::wm-class', () => {
                if (isPicture(window))
                    this._adoptPicture(window);
                this._changed();
            }),
            window.connect('notify::window-type', () => this._changed()),
        ];
        this._watched.set(window, ids);
    }

    _onFocus() {
        const focus = global.display.get_focus_window();
        if (focus && isPicture(focus)) {
            // The picture never keeps the focus: the window that had it gets it back.
            const back = this._lastOther;
            if (back && !back.minimized)
                back.activate(global.get_current_time());
            else
                global.display.unset_input_focus(global.get_current_time());
            return;
        }
        this._lastOther = focus;
        this._watchFocus(focus);
        this._changed();
    }

    _watchFocus(window) {
        if (this._focus)
            this._focusSignals.forEach(id => this._focus.disconnect(id));
        this._focusSignals = [];
        this._focus = window;
        if (!window)
            return;
        this._focusSignals = [
            window.connect('position-changed', () => this._changed()),
            window.connect('size-changed', () => this._changed()),
            window.connect('unmanaged', () => {
                this._watchFocus(null);
                this._changed();
            }),
        ];
    }

    _changed() {
        // Several changes at once (a move and a resize, a window made focused) make one signal.
        if (this._emitId)
            return;
        this._emitId = GLib.idle_add(GLib.PRIORITY_HIGH_IDLE, () => {
            this._emitId = 0;
            this._serial++;
            if (this._dbus) {
                this._dbus.emit_signal('StateChanged',
                    new GLib.Variant(`(${STATE})`, this._state()));
            }
            return GLib.SOURCE_REMOVE;
        });
    }

    _state() {
        const focus = this._focus && findWindow(this._focus.get_id()) ? this._focus : null;
        const desktop = Main.overview.visible ||
            (focus !== null && focus.get_window_type() === Meta.WindowType.DESKTOP);
        let frame = [0, 0, 0, 0];
        if (focus) {
            const r = focus.get_frame_rect();
            frame = [r.x, r.y, r.x + r.width, r.y + r.height];
        }
        const list = windows().map(w => [w.get_id(), xidOf(w),
            w.get_window_type() === Meta.WindowType.DESKTOP]);
        return [this._serial, focus ? focus.get_id() : 0, focus ? xidOf(focus) : 0, desktop,
            focus !== null, ...frame, list, this._presses];
    }

    GetState() {
        return this._state();
    }

    GetFrame(id) {
        const w = findWindow(id);
        if (!w)
            return [false, 0, 0, 0, 0];
        const r = w.get_frame_rect();
        return [true, r.x, r.y, r.x + r.width, r.y + r.height];
    }

    Activate(id) {
        const w = findWindow(id);
        if (!w)
            return false;
        w.activate(global.get_current_time());
        return true;
    }

    // --- The program's picture ---

    // The answer tells whether the place was taken: asked for by the picture's own process.
    PlacePictureAsync([pid, x, y, shown], invocation) {
        const sender = invocation.get_sender();
        this._senderPid(sender, callerPid => {
            let placed = false;
            if (callerPid !== null && callerPid === pid) {
                this._asked.set(pid, {x, y, shown});
                placed = true;
                for (const actor of global.get_window_actors()) {
                    const w = actor.meta_window;
                    if (isPicture(w) && w.get_pid() === pid)
                        this._placePicture(w, x, y, shown);
                }
            }
            invocation.return_value(new GLib.Variant('(b)', [placed]));
        });
    }

    _senderPid(sender, done) {
        // A unique name is never given to another connection, so its process stays the same.
        if (this._pids.has(sender)) {
            done(this._pids.get(sender));
            return;
        }
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetConnectionUnixProcessID',
            new GLib.Variant('(s)', [sender]), new GLib.VariantType('(u)'),
            Gio.DBusCallFlags.NONE, -1, null, (bus, result) => {
                let pid = null;
                try {
                    [pid] = bus.call_finish(result).deepUnpack();
                    this._pids.set(sender, pid);
                    this._watchSender(sender);
                } catch (e) {
                    pid = null;
                }
                done(pid);
            });
    }

    _watchSender(sender) {
        if (this._senderWatches.has(sender))
            return;
        // A unique name that goes away never comes back: its process has left the bus, and
        // what it asked for goes with it unless another of its connections is still there.
        const id = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => {
                Gio.bus_unwatch_name(id);
                this._senderWatches.delete(sender);
                const pid = this._pids.get(sender);
                this._pids.delete(sender);
                if (![...this._pids.values()].includes(pid))
                    this._asked.delete(pid);
            });
        this._senderWatches.set(sender, id);
    }

    _adoptPicture(window) {
        if (this._pictures.has(window))
            return;
        // Out of sight until its process asks for a place, unless it has already.
        const asked = this._asked.get(window.get_pid());
        const picture = {x: asked ? asked.x : HIDING_PLACE[0], y: asked ? asked.y : HIDING_PLACE[1],
            shown: asked ? asked.shown : false, ids: [], actorIds: [], actor: null};
        this._pictures.set(window, picture);
        window.make_above();
        picture.ids.push(window.connect('unmanaged', () => {
            this._releasePicture(window, picture, false);
            this._pictures.delete(window);
        }));
        // The shell puts the window's actor back where it keeps the window after each move or
        // resize of its own: put it back where the program asked.
        picture.ids.push(window.connect('position-changed', () => this._applyPicture(window)));
        picture.ids.push(window.connect('size-changed', () => this._applyPicture(window)));
        if (asked)
            this._moveWindow(window, picture);
        this._applyPicture(window);
    }

    _releasePicture(window, picture, restore) {
        picture.ids.forEach(id => window.disconnect(id));
        picture.ids = [];
        if (picture.actor) {
            picture.actorIds.forEach(id => picture.actor.disconnect(id));
            picture.actorIds = [];
            // Back among the windows when the extension stops, and out of sight: nothing
            // places it any more. An actor on its way out is left alone.
            if (restore) {
                moveActor(picture.actor, global.window_group);
                picture.actor.hide();
            }
            picture.actor = null;
        }
    }

    _placePicture(window, x, y, shown) {
        this._adoptPicture(window);
        const picture = this._pictures.get(window);
        picture.x = x;
        picture.y = y;
        picture.shown = shown;
        this._moveWindow(window, picture);
        this._applyPicture(window);
    }

    _moveWindow(window, picture) {
        // The window itself goes as near as the shell lets it; its actor, which is what shows and
        // takes the clicks, goes exactly there (_applyPicture).
        const [wx, wy] = picture.shown ? [picture.x, picture.y] : HIDING_PLACE;
        const frame = window.get_frame_rect();
        if (frame.x !== wx || frame.y !== wy)
            window.move_frame(false, wx, wy);
        window.raise();
    }

    _applyPicture(window) {
        const picture = this._pictures.get(window);
        const actor = window.get_compositor_private();
        if (!picture || !actor)
            return;
        if (picture.actor !== actor) {
            picture.actor = actor;
            // Above the windows and the shell's own panels too: the group the shell keeps for
            // popups, above its top bar (and, as the picture should be, hidden in the overview).
            moveActor(actor, global.top_window_group);
            picture.actorIds = [
                actor.connect('notify::x', () => this._applyPicture(window)),
                actor.connect('notify::y', () => this._applyPicture(window)),
                actor.connect('destroy', () => {
                    picture.actor = null;
                    picture.actorIds = [];
                }),
            ];
        }
        const [x, y] = picture.shown ? [picture.x, picture.y] : HIDING_PLACE;
        // The actor holds the whole buffer, which may reach past the frame (client shadows).
        const frame = window.get_frame_rect();
        const buffer = window.get_buffer_rect();
        const ax = x + buffer.x - frame.x;
        const ay = y + buffer.y - frame.y;
        if (actor.x !== ax || actor.y !== ay)
            actor.set_position(ax, ay);
        if (picture.shown)
            actor.show();
        else
            actor.hide();
    }
}

function init() {
    return new ZorbelinShell();
}
