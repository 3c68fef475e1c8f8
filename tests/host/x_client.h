#pragma once
// A second client of the X server, as a window manager would be: finds a process's window, reads
// what it says of itself (its icon) and asks it to close as the close button does. Xlib is opened
// at run time because the tests link SDL only.
#include <dlfcn.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib's Display would clash with the emulated PC's.
#define Display XDisplay
#include <X11/Xlib.h>
#undef Display

class XClient {
 public:
  // On DISPLAY, or on the display named.
  explicit XClient(const char* name = nullptr) {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    const bool found = Get(openDisplay_, "XOpenDisplay") && Get(closeDisplay_, "XCloseDisplay") &&
                       Get(defaultRoot_, "XDefaultRootWindow") && Get(queryTree_, "XQueryTree") &&
                       Get(free_, "XFree") && Get(internAtom_, "XInternAtom") &&
                       Get(getProperty_, "XGetWindowProperty") && Get(sendEvent_, "XSendEvent") &&
                       Get(sync_, "XSync") && Get(setErrorHandler_, "XSetErrorHandler") &&
                       Get(attributes_, "XGetWindowAttributes");
    if (!found) return;
    // A window that went away meanwhile is no reason to end the test program (Xlib's default).
    setErrorHandler_([](XDisplay*, XErrorEvent*) { return 0; });
    display_ = openDisplay_(name);
  }
  ~XClient() {
    if (display_) closeDisplay_(display_);
    if (lib_) dlclose(lib_);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool ok() const { return display_ != nullptr; }

  // The top-level window that process `pid` set up, if it has one yet.
  std::optional<Window> WindowOf(pid_t pid) {
    sync_(display_, False);
    return Search(defaultRoot_(display_), pid, 3);
  }

  // A property of 32-bit items (CARDINAL and the like), all of it; empty when it is not set.
  std::vector<unsigned long> Cardinals(Window w, const char* name) {
    sync_(display_, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = internAtom_(display_, name, False);
    // Lengths count 32-bit units; Xlib hands back longs.
    if (getProperty_(display_, w, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items,
                     &after, &data) != Success)
      return {};
    std::vector<unsigned long> values;
    if (data && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      values.assign(longs, longs + items);
    }
    if (data) free_(data);
    return values;
  }

  // A property of 8-bit items (a UTF8_STRING, a STRING) as text; empty when it is not set.
  std::string Text(Window w, const char* name) {
    sync_(display_, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = internAtom_(display_, name, False);
    if (getProperty_(display_, w, atom, 0, 1 << 16, False, AnyPropertyType, &type, &format, &items,
                     &after, &data) != Success)
      return {};
    std::string text;
    if (data && format == 8) text.assign(reinterpret_cast<const char*>(data), items);
    if (data) free_(data);
    return text;
  }

  // The size the server gives the window (the root window: the screen's), as the window
  // manager would see it.
  std::optional<std::pair<int, int>> SizeOf(std::optional<Window> w = std::nullopt) {
    sync_(display_, False);
    XWindowAttributes a{};
    if (!attributes_(display_, w.value_or(defaultRoot_(display_)), &a)) return std::nullopt;
    return std::pair{a.width, a.height};
  }

  // The root window: the screen, and what a window manager says of itself.
  Window Root() { return defaultRoot_(display_); }

  // What the close button does: the window manager's polite request to close.
  void RequestClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = internAtom_(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(internAtom_(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    sendEvent_(display_, w, False, NoEventMask, &e);
    sync_(display_, False);
  }

 private:
  template <typename F>
  bool Get(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    return f != nullptr;
  }

  std::optional<pid_t> PidOf(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pidAtom = internAtom_(display_, "_NET_WM_PID", False);
    if (getProperty_(display_, w, pidAtom, 0, 1, False, AnyPropertyType, &type, &format, &items,
                     &after, &data) != Success)
      return std::nullopt;
    std::optional<pid_t> pid;
    if (data && items == 1 && format == 32)
      pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
    if (data) free_(data);
    return pid;
  }

  std::optional<Window> Search(Window w, pid_t pid, int depth) {
    if (PidOf(w) == pid) return w;
    if (depth == 0) return std::nullopt;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!queryTree_(display_, w, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) found = Search(children[i], pid, depth - 1);
    if (children) free_(children);
    return found;
  }

  void* lib_ = nullptr;
  XDisplay* display_ = nullptr;
  XDisplay* (*openDisplay_)(const char*) = nullptr;
  int (*closeDisplay_)(XDisplay*) = nullptr;
  Window (*defaultRoot_)(XDisplay*) = nullptr;
  Status (*queryTree_)(XDisplay*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
  int (*free_)(void*) = nullptr;
  Atom (*internAtom_)(XDisplay*, const char*, Bool) = nullptr;
  int (*getProperty_)(XDisplay*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                      unsigned long*, unsigned char**) = nullptr;
  Status (*sendEvent_)(XDisplay*, Window, Bool, long, XEvent*) = nullptr;
  int (*sync_)(XDisplay*, Bool) = nullptr;
  Status (*attributes_)(XDisplay*, Window, XWindowAttributes*) = nullptr;
  int (*(*setErrorHandler_)(int (*)(XDisplay*, XErrorEvent*)))(XDisplay*, XErrorEvent*) = nullptr;
};
