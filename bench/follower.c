/* The least a program can do that rides the active window: it follows _NET_ACTIVE_WINDOW and
 * that window's frame by X events alone, keeps the frame's place from its ConfigureNotify
 * events, and moves an override-redirect window at most once per 35 ms tick, on a fixed grid of
 * ticks, only when the place changed. Between changes it sleeps in poll without a timeout. The
 * cost benchmark runs it beside the program as the reference for a moving window. With
 * --top-then-left a tick moves the window as the program does: its top first, then its left,
 * each only when it changed. With --like FILE the window is made like another program's
 * picture: FILE holds its width, height, depth and place against the ridden frame's top-right
 * corner, then the rectangles of its outline, so that what moving it costs the X server can be
 * told apart from what the program does on top. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define TICK_NS 35000000LL
#define SIZE 96

static Atom active_atom;
static Window frame = None;
static int frame_x, frame_y, frame_w, known;

/* A window may be destroyed between the event naming it and our request on it. */
static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* The frame is the ancestor that is a child of the root. */
static Window frame_of(Display* d, Window w) {
    for (;;) {
        Window root, parent, *children = NULL;
        unsigned int n;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
        if (children) XFree(children);
        if (parent == root) return w;
        w = parent;
    }
}

static void follow_active(Display* d, Window root) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    Window active = None;
    if (XGetWindowProperty(d, root, active_atom, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        if (n == 1 && format == 32) active = (Window)((unsigned long*)data)[0];
        XFree(data);
    }
    Window next = active ? frame_of(d, active) : None;
    if (next == frame) return;
    if (frame) XSelectInput(d, frame, NoEventMask);
    frame = next;
    known = 0;
    if (!frame) return;
    XSelectInput(d, frame, StructureNotifyMask);
    Window r;
    int x, y;
    unsigned int w, h, b, depth;
    if (XGetGeometry(d, frame, &r, &x, &y, &w, &h, &b, &depth)) {
        frame_x = x;
        frame_y = y;
        frame_w = (int)w;
        known = 1;
    }
}

/* The picture to move: width, height, depth, its place against the frame's top-right corner,
 * and its outline's rectangles (none: the whole window). */
struct like {
    int width, height, depth, dx, dy, count;
    XRectangle* rects;
};

static int read_like(const char* path, struct like* l) {
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    int ok = fscanf(f, "%d %d %d %d %d", &l->width, &l->height, &l->depth, &l->dx, &l->dy) == 5 &&
             l->width > 0 && l->height > 0;
    int x, y, w, h;
    while (ok && fscanf(f, "%d %d %d %d", &x, &y, &w, &h) == 4) {
        XRectangle* more = realloc(l->rects, sizeof *more * (size_t)(l->count + 1));
        if (!more) {
            ok = 0;
            break;
        }
        l->rects = more;
        l->rects[l->count++] = (XRectangle){(short)x, (short)y, (unsigned short)w, (unsigned short)h};
    }
    fclose(f);
    return ok;
}

int main(int argc, char** argv) {
    int top_then_left = 0;
    struct like like = {SIZE, SIZE, 0, -SIZE - 40, -SIZE, 0, NULL};
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--top-then-left") == 0) {
            top_then_left = 1;
        } else if (strcmp(argv[i], "--like") == 0 && i + 1 < argc) {
            if (!read_like(argv[++i], &like)) return 2;
        } else {
            return 2;
        }
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(d);
    active_atom = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(d, root, PropertyChangeMask);

    XSetWindowAttributes a;
    memset(&a, 0, sizeof a);
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    unsigned long mask = CWOverrideRedirect | CWBackPixel;
    int depth = CopyFromParent;
    Visual* visual = CopyFromParent;
    XVisualInfo info;
    if (like.depth == 32 && XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) {
        /* A window of another depth than its parent needs its own colormap and border. */
        depth = 32;
        visual = info.visual;
        a.colormap = XCreateColormap(d, root, visual, AllocNone);
        a.background_pixel = 0xff000000;
        a.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    Window picture = XCreateWindow(d, root, -like.width * 2, -like.height * 2,
                                   (unsigned)like.width, (unsigned)like.height, 0, depth,
                                   InputOutput, visual, mask, &a);
    if (like.count) {
        XShapeCombineRectangles(d, picture, ShapeBounding, 0, 0, like.rects, like.count, ShapeSet,
                                Unsorted);
        XShapeCombineRectangles(d, picture, ShapeInput, 0, 0, like.rects, like.count, ShapeSet,
                                Unsorted);
    }
    XStoreName(d, picture, "Follower");
    XClassHint hint = {"bench_follower", "BenchFollower"};
    XSetClassHint(d, picture, &hint);
    XMapWindow(d, picture);
    follow_active(d, root);

    int placed_x = -like.width * 2, placed_y = -like.height * 2;
    const long long start = now_ns();
    long long due = 0;
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == PropertyNotify && e.xproperty.atom == active_atom) {
                follow_active(d, root);
            } else if (e.type == ConfigureNotify && e.xconfigure.window == frame) {
                frame_x = e.xconfigure.x;
                frame_y = e.xconfigure.y;
                frame_w = e.xconfigure.width;
                known = 1;
            } else if (e.type == DestroyNotify && e.xdestroywindow.window == frame) {
                frame = None;
                known = 0;
            }
        }
        /* Standing on the frame's top edge near its right corner, or where the picture copied
         * stands. */
        const int x = frame_x + frame_w + like.dx, y = frame_y + like.dy;
        int timeout = -1;
        if (known && (x != placed_x || y != placed_y)) {
            const long long now = now_ns();
            /* The first tick after the change; events meanwhile do not put it off. */
            if (!due) due = start + ((now - start) / TICK_NS + 1) * TICK_NS;
            if (now < due) {
                timeout = (int)((due - now + 999999) / 1000000);
                if (poll(&p, 1, timeout) > 0) continue;
            }
            if (top_then_left) {
                if (y != placed_y) XMoveWindow(d, picture, placed_x, y);
                if (x != placed_x) XMoveWindow(d, picture, x, y);
            } else {
                XMoveWindow(d, picture, x, y);
            }
            XFlush(d);
            placed_x = x;
            placed_y = y;
            due = 0;
            continue;
        }
        due = 0;
        XFlush(d);
        poll(&p, 1, timeout);
    }
}
