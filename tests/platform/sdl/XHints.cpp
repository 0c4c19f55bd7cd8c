/*
 * Reads window state straight from the X server and acts on it as a second client. Functions given
 * an SDL window borrow the connection SDL already holds, found through X11Of, and must leave it
 * open. Those given a display name open a connection of their own, so they work without any
 * window. Property reads go through Cardinals, which reports how many values it got, so that
 * callers can reject a short list.
 */
#include "tests/platform/sdl/XHints.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace zorb::test {

namespace {

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  // SDL reads the version to know which layout of the struct the caller was built with, so it must
  // be filled in before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

// The CARDINAL list of a window's property name, at most n of them; how many were read.
int Cardinals(Display* display, Window w, const char* name, long* out, int n) {
  // With True the atom is looked up and not created: None means no client has ever used the name,
  // so no window can have the property.
  Atom property = XInternAtom(display, name, True);
  if (property == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, w, property, 0, n, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success ||
      !data)
    return 0;
  int got = 0;
  // Xlib hands out format 32 data as an array of long, even where long has 64 bits, hence the cast
  // to long and not to a 32-bit type.
  if (format == 32)
    for (; got < n && got < static_cast<int>(count); ++got)
      out[got] = reinterpret_cast<long*>(data)[got];
  XFree(data);
  return got;
}

}  // namespace

bool LockKeyboard(const std::string& name, bool caps, bool num) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  const unsigned numMask = XkbKeysymToModifiers(display, XK_Num_Lock);
  // mods names the locks to change and on their new state, so other modifiers stay as they are.
  // With Num Lock on Mod2 (16), caps true and num false give mods 18 and on 2.
  const unsigned mods = LockMask | numMask;
  const unsigned on = (caps ? LockMask : 0u) | (num ? numMask : 0u);
  bool done = numMask != 0 && XkbLockModifiers(display, XkbUseCoreKbd, mods, on);
  XSync(display, False);
  XCloseDisplay(display);
  return done;
}

bool MinimumSizeHint(SDL_Window* window, int& width, int& height) {
  Display* display = nullptr;
  Window w = 0;
  if (!X11Of(window, display, w)) return false;
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display, w, &hints, &supplied) || !(hints.flags & PMinSize)) return false;
  width = hints.min_width;
  height = hints.min_height;
  return true;
}

bool InsideGeometry(SDL_Window* window, XGeometry& inside) {
  Display* display = nullptr;
  Window w = 0;
  if (!X11Of(window, display, w)) return false;
  // Has the server handle requests still queued on this connection first, so that the answers
  // below include them.
  XSync(display, False);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, w, &a)) return false;
  Window child = 0;
  int x = 0, y = 0;
  // The attributes' own x and y count from the parent, which is the manager's frame once there is
  // one. Translating the inside's corner 0, 0 to the root gives screen coordinates either way.
  if (!XTranslateCoordinates(display, w, a.root, 0, 0, &x, &y, &child)) return false;
  inside = XGeometry{x, y, a.width, a.height};
  return true;
}

bool WindowFrame(SDL_Window* window, FrameExtents& frame) {
  Display* display = nullptr;
  Window w = 0;
  if (!X11Of(window, display, w)) return false;
  long e[4] = {};
  if (Cardinals(display, w, "_NET_FRAME_EXTENTS", e, 4) != 4) return false;
  frame = FrameExtents{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                       static_cast<int>(e[3])};
  return true;
}

bool WindowManagerRuns(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  long check = 0, self = 0;
  Window root = DefaultRootWindow(display);
  // And it has taken the root window's requests to map and move windows.
  XWindowAttributes a{};
  bool runs =
      Cardinals(display, root, "_NET_SUPPORTING_WM_CHECK", &check, 1) == 1 &&
      Cardinals(display, static_cast<Window>(check), "_NET_SUPPORTING_WM_CHECK", &self, 1) == 1 &&
      self == check && XGetWindowAttributes(display, root, &a) &&
      (a.all_event_masks & SubstructureRedirectMask) != 0;
  XCloseDisplay(display);
  return runs;
}

bool Mapped(SDL_Window* window) {
  Display* display = nullptr;
  Window w = 0;
  if (!X11Of(window, display, w)) return false;
  XWindowAttributes a{};
  // A window that is mapped inside an unmapped parent is IsUnviewable, and counts as mapped here.
  return XGetWindowAttributes(display, w, &a) && a.map_state != IsUnmapped;
}

int StartTardyManager(const std::string& name, int answer) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Display* display = XOpenDisplay(name.c_str());
    if (!display) _exit(1);
    // Only one client at a time may select SubstructureRedirectMask on a window. If another
    // manager holds it, the server answers with an error, and Xlib's default handler ends this
    // child.
    XSelectInput(display, DefaultRootWindow(display),
                 SubstructureRedirectMask | SubstructureNotifyMask);
    // Brings out such an error before the ready byte is written, so the byte means that the
    // requests are held.
    XSync(display, False);
    char ready = 1;
    if (write(fds[1], &ready, 1) != 1) _exit(1);
    close(fds[1]);
    std::map<Window, int> asked;
    for (;;) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapRequest) {
        // The count starts at 0 and is raised before the comparison. With answer 2 the first
        // request gives 1 and is dropped, the second maps the window; with 0 nothing ever matches.
        if (++asked[e.xmaprequest.window] == answer) XMapWindow(display, e.xmaprequest.window);
      } else if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, None, Above};
        // The mask drops sibling and stacking, so the None and Above in c are never used.
        XConfigureWindow(display, r.window,
                         r.value_mask & (CWX | CWY | CWWidth | CWHeight | CWBorderWidth), &c);
      }
      XFlush(display);
    }
  }
  // While the parent kept its writing end open, a child that died early would not close the pipe,
  // and poll would wait its full 10 seconds.
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  char ready = 0;
  bool started = pid > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &ready, 1) == 1;
  close(fds[0]);
  if (!started && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return started ? pid : -1;
}

}  // namespace zorb::test
