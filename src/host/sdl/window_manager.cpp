#include "host/sdl/window_manager.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

// libX11 as SDL loaded it, for the few calls SDL has no word for.
class LoadedXlib {
 public:
  LoadedXlib() : lib_(dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) {
    ok_ = lib_ && Get(intern_, "XInternAtom") && Get(property_, "XGetWindowProperty") &&
          Get(root_, "XDefaultRootWindow") && Get(free_, "XFree");
  }
  ~LoadedXlib() {
    if (lib_) dlclose(lib_);
  }
  LoadedXlib(const LoadedXlib&) = delete;
  LoadedXlib& operator=(const LoadedXlib&) = delete;

  // The window that an EWMH window manager names on the root window as its own, or 0.
  Window SupportingWindow(::Display* display, Window of) const {
    if (!ok_) return 0;
    // Only if the name exists: a server that never had a window manager has never heard of it.
    const Atom check = intern_(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (property_(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                  &data) == Success &&
        data && format == 32 && items == 1)
      found = *reinterpret_cast<Window*>(data);
    if (data) free_(data);
    return found;
  }
  Window Root(::Display* display) const { return ok_ ? root_(display) : 0; }
  bool ok() const { return ok_; }

 private:
  template <typename F>
  bool Get(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    return f != nullptr;
  }
  void* lib_;
  bool ok_ = false;
  Atom (*intern_)(::Display*, const char*, Bool) = nullptr;
  int (*property_)(::Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                   unsigned long*, unsigned char**) = nullptr;
  Window (*root_)(::Display*) = nullptr;
  int (*free_)(void*) = nullptr;
};

}  // namespace

bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return true;
  if (info.subsystem != SDL_SYSWM_X11) return true;  // Wayland and the rest: a compositor
  const LoadedXlib x;
  if (!x.ok()) return true;
  ::Display* display = info.info.x11.display;
  // The root's word alone: asking the window it names could end the program with an X error
  // if that window has gone.
  return x.SupportingWindow(display, x.Root(display)) != 0;
}
