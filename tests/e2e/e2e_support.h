#pragma once
// What the end-to-end tests need to play the real program as a player does: a private X server,
// the program started in a game folder of its own, keys typed with xdotool and the window's
// picture read back from the server as the 640 x 200 colour numbers it shows.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Xlib's Display would clash with the emulated PC's.
#define Display XDisplay
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Display

#include "board/geometry.h"
#include "pc/display.h"
#include "pc/palette.h"

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Polls `done` until it holds; false when `timeout` passed first.
inline bool WaitUntil(const std::function<bool()>& done, Millis timeout, Millis every = 20ms) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
}

// The full path of an executable found on PATH, empty when there is none.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The program under test: the one named by DELVORIX_E2E_BINARY (a release build, say), else the
// one this build made.
inline std::filesystem::path GameBinary() {
  if (const char* b = std::getenv("DELVORIX_E2E_BINARY"); b && *b) return b;
  return DELVORIX_BINARY;
}

// The picture files that go with that program: beside it when it has them.
inline std::filesystem::path PictureDir() {
  const auto beside = GameBinary().parent_path();
  if (std::filesystem::exists(beside / "DELVORIX.OVL")) return beside;
  return DELVORIX_BUILD_DIR;
}

struct Launch {
  std::vector<std::string> argv;                         // argv[0] is looked up on PATH
  std::vector<std::pair<std::string, std::string>> env;  // set for the child only
  std::string dir;                                       // working directory; empty: ours
  std::string out, err;                                  // files; empty: /dev/null
  bool captureOut = false;                               // stdout into a pipe instead
  int passFd = -1;                                       // handed over as descriptor 3
};

// A child process that is killed, with everything it started, when this goes away; and also
// when the test program itself dies.
class Process {
 public:
  explicit Process(const Launch& launch) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool overridden = false;
      for (const auto& [name, value] : launch.env)
        overridden = overridden || entry.rfind(name + "=", 0) == 0;
      if (!overridden) env.push_back(entry);
    }
    for (const auto& [name, value] : launch.env) env.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (launch.captureOut && pipe2(pipeFds, O_CLOEXEC) != 0) return;
    const int outFd = OpenFor(launch.out), errFd = OpenFor(launch.err);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Only what is safe between fork and exec from here on; dup2 leaves the copies open
      // across exec, everything else of ours closes.
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(126);
      dup2(launch.captureOut ? pipeFds[1] : outFd, 1);
      dup2(errFd, 2);
      if (launch.passFd == 3)
        fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep CLOEXEC
      else if (launch.passFd >= 0)
        dup2(launch.passFd, 3);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(outFd);
    close(errFd);
    if (launch.captureOut) {
      close(pipeFds[1]);
      outPipe_ = pipeFds[0];
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // either side may get there first
  }
  ~Process() {
    Kill();
    if (outPipe_ >= 0) close(outPipe_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Its exit status (128 + the signal when a signal ended it), once it has ended.
  std::optional<int> Ended() {
    if (!status_ && pid_ > 0) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_)
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status_;
  }
  std::optional<int> Wait(Millis timeout) {
    WaitUntil([this] { return Ended().has_value(); }, timeout, 10ms);
    return Ended();
  }
  void Kill() {
    if (pid_ <= 0 || Ended()) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    status_ = 128 + SIGKILL;
  }
  // What it wrote to the captured stdout (read once it has ended).
  std::string Output() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; outPipe_ >= 0 && (n = read(outPipe_, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }

 private:
  static int OpenFor(const std::string& path) {
    return open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                0644);
  }
  pid_t pid_ = -1;
  int outPipe_ = -1;
  std::optional<int> status_;
};

struct ToolResult {
  std::optional<int> status;  // none: did not end in time
  std::string out;
};

// Runs a short tool to its end, or kills it after `timeout`.
inline ToolResult RunTool(std::vector<std::string> argv, const std::string& display,
                          Millis timeout = 10s) {
  Launch l;
  l.argv = std::move(argv);
  l.env = {{"DISPLAY", display}};
  l.captureOut = true;
  Process p(l);
  ToolResult r;
  r.status = p.Wait(timeout);
  if (!r.status) p.Kill();
  r.out = p.Output();
  return r;
}

// An X server for one test alone, so that no other window covers the game's or takes its keys,
// and a player's own desktop never receives the typing. Without Xvfb, the session's display.
class XServer {
 public:
  XServer() {
    if (!FindProgram("Xvfb").empty() && StartPrivate()) return;
    server_.reset();
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      display_ = d;
      return;
    }
    whyNot_ = "no X server: Xvfb is not installed and DISPLAY is not set";
  }
  bool ok() const { return whyNot_.empty(); }
  const std::string& whyNot() const { return whyNot_; }
  const std::string& display() const { return display_; }

 private:
  bool StartPrivate() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    Launch l;
    // -displayfd: the server picks a free display itself and names it once it takes clients.
    l.argv = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
              "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
    l.passFd = fds[1];
    server_ = std::make_unique<Process>(l);
    close(fds[1]);
    std::string number;
    const auto end = Clock::now() + 15s;
    while (Clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  std::unique_ptr<Process> server_;
  std::string display_;
  std::string whyNot_;
};

// A picture as the game drew it: 640 x 200 EGA colour numbers, -1 where the window showed a
// colour that is none of the sixteen.
struct Picture {
  std::vector<int> colours = std::vector<int>(ScreenWidth * ScreenHeight, -1);

  int At(int x, int y) const { return colours[static_cast<size_t>(y * ScreenWidth + x)]; }
  // How many pixels of the box (both corners included) have `colour`.
  int Count(int colour, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += At(x, y) == colour;
    return n;
  }
  // The probe colour of a Cell, as the game reads it: its top-left pixel.
  int Probe(int col, int row) const { return At(ColumnX[col], RowY[row]); }
  bool operator==(const Picture&) const = default;
};

inline int NearestEgaColour(uint32_t rgb) {
  for (int c = 0; c < 16; ++c) {
    const uint32_t p = EgaPalette[c];
    int distance = 0;
    for (int shift : {0, 8, 16})
      distance +=
          std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((p >> shift) & 0xFF));
    if (distance <= 24) return c;
  }
  return -1;
}

// Writes a picture as a PPM file, for looking at what a failing test saw.
inline void SavePicture(const Picture& p, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << ScreenWidth << " " << ScreenHeight << "\n255\n";
  for (const int c : p.colours) {
    const uint32_t rgb = c < 0 ? 0xFF00FFu : EgaPalette[static_cast<size_t>(c)];
    out.put(static_cast<char>(rgb >> 16))
        .put(static_cast<char>(rgb >> 8))
        .put(static_cast<char>(rgb));
  }
}

// Pixel positions where two pictures differ, the first few of them as text.
inline std::string Differences(const Picture& a, const Picture& b, int* count = nullptr) {
  int n = 0;
  std::string text;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      if (a.At(x, y) != b.At(x, y) && ++n <= 8)
        text += " (" + std::to_string(x) + "," + std::to_string(y) +
                "): " + std::to_string(a.At(x, y)) + " vs " + std::to_string(b.At(x, y));
  if (count) *count = n;
  return std::to_string(n) + " pixels differ" + text;
}

// Reads windows back from the X server; Xlib is opened at run time as the tests link SDL only.
class XScreen {
 public:
  explicit XScreen(const std::string& display) {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    if (!Get(open_, "XOpenDisplay") || !Get(close_, "XCloseDisplay") ||
        !Get(attributes_, "XGetWindowAttributes") || !Get(image_, "XGetImage") ||
        !Get(errors_, "XSetErrorHandler") || !Get(root_, "XDefaultRootWindow") ||
        !Get(tree_, "XQueryTree") || !Get(atom_, "XInternAtom") ||
        !Get(property_, "XGetWindowProperty") || !Get(free_, "XFree"))
      return;
    // A window that is gone or not shown yet is an empty answer, not the end of the tests.
    errors_([](XDisplay*, XErrorEvent*) { return 0; });
    display_ = open_(display.c_str());
  }
  ~XScreen() {
    if (display_) close_(display_);
    if (lib_) dlclose(lib_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  bool ok() const { return display_ != nullptr; }

  // A shown window of process `pid` (by its _NET_WM_PID) big enough to hold the picture; asks
  // the server directly, so that it can be polled often.
  std::optional<Window> FindShown(pid_t pid) {
    if (!display_) return std::nullopt;
    const Atom pidAtom = atom_(display_, "_NET_WM_PID", True);
    if (pidAtom == None) return std::nullopt;
    return FindShownUnder(root_(display_), pidAtom, pid);
  }

  // The window's picture: the 4:3 rectangle centred in it, sampled at each picture pixel's
  // centre, where the sharp scaling leaves the pixel's own colour.
  std::optional<Picture> Grab(Window w) {
    XWindowAttributes a{};
    if (!attributes_(display_, w, &a) || a.map_state != IsViewable || a.width < ScreenWidth)
      return std::nullopt;
    XImage* image = image_(display_, w, 0, 0, static_cast<unsigned>(a.width),
                           static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    int width = a.width, height = width * 3 / 4;
    if (height > a.height) {
      height = a.height;
      width = height * 4 / 3;
    }
    const double left = (a.width - width) / 2, top = (a.height - height) / 2;
    Picture p;
    for (int y = 0; y < ScreenHeight; ++y) {
      const int wy = static_cast<int>(top + (y + 0.5) * height / ScreenHeight);
      for (int x = 0; x < ScreenWidth; ++x) {
        const int wx = static_cast<int>(left + (x + 0.5) * width / ScreenWidth);
        const auto rgb = static_cast<uint32_t>(XGetPixel(image, wx, wy)) & 0xFFFFFFu;
        p.colours[static_cast<size_t>(y * ScreenWidth + x)] = NearestEgaColour(rgb);
      }
    }
    XDestroyImage(image);
    return p;
  }

  // The window's title as the window tells the X server (WM_NAME): the bytes SDL keeps there
  // up to date, whatever the characters beyond ASCII turn into.
  std::string Title(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom name = atom_(display_, "WM_NAME", False);
    std::string title;
    if (property_(display_, w, name, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                  &after, &data) == Success &&
        data && format == 8)
      title.assign(reinterpret_cast<const char*>(data), items);
    if (data) free_(data);
    return title;
  }

 private:
  std::optional<Window> FindShownUnder(Window w, Atom pidAtom, pid_t pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (property_(display_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                  &data) == Success &&
        data) {
      const bool ours = format == 32 && count == 1 &&
                        *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
      free_(data);
      XWindowAttributes a{};
      if (ours && attributes_(display_, w, &a) && a.map_state == IsViewable &&
          a.width >= ScreenWidth)
        return w;
    }
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!tree_(display_, w, &rootOut, &parent, &children, &n)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < n && !found; ++i)
      found = FindShownUnder(children[i], pidAtom, pid);
    if (children) free_(children);
    return found;
  }

  template <typename F>
  bool Get(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    return f != nullptr;
  }
  void* lib_ = nullptr;
  XDisplay* display_ = nullptr;
  XDisplay* (*open_)(const char*) = nullptr;
  int (*close_)(XDisplay*) = nullptr;
  Status (*attributes_)(XDisplay*, Window, XWindowAttributes*) = nullptr;
  XImage* (*image_)(XDisplay*, Drawable, int, int, unsigned int, unsigned int, unsigned long,
                    int) = nullptr;
  int (*(*errors_)(int (*)(XDisplay*, XErrorEvent*)))(XDisplay*, XErrorEvent*) = nullptr;
  Window (*root_)(XDisplay*) = nullptr;
  Status (*tree_)(XDisplay*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
  Atom (*atom_)(XDisplay*, const char*, Bool) = nullptr;
  int (*property_)(XDisplay*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                   unsigned long*, unsigned char**) = nullptr;
  int (*free_)(void*) = nullptr;
};

// A game folder of its own, with the picture files the test asks for; gone afterwards.
class GameFolder {
 public:
  GameFolder(bool withOvl, bool withOv1) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "delvorix-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    path_ = pattern;
    const auto from = PictureDir();
    if (withOvl) std::filesystem::copy_file(from / "DELVORIX.OVL", path_ / "DELVORIX.OVL");
    if (withOv1) std::filesystem::copy_file(from / "DELVORIX.OV1", path_ / "DELVORIX.OV1");
  }
  ~GameFolder() {
    std::error_code ignored;
    if (path_.empty()) return;
    if (std::getenv("DELVORIX_E2E_KEEP"))
      std::fprintf(stderr, "game folder kept: %s\n", path_.c_str());
    else
      std::filesystem::remove_all(path_, ignored);
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The game in its window, started in `folder` with `args`, its sound going to the folder's
// "audio.raw" through SDL's disk driver and its messages to "stderr.txt".
class GameWindow {
 public:
  GameWindow(const XServer& x, const GameFolder& folder, const std::vector<std::string>& args)
      : display_(x.display()), folder_(folder.path().string()), screen_(x.display()) {
    Launch l;
    l.argv = {GameBinary().string()};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.env = {{"DISPLAY", display_},
             {"SDL_VIDEODRIVER", "x11"},
             {"SDL_AUDIODRIVER", "disk"},
             {"SDL_DISKAUDIOFILE", folder / "audio.raw"},
             // The window the player left behind (size, fullscreen, scaling) is not the test's.
             {"XDG_CONFIG_HOME", folder / "config"}};
    l.dir = folder.path().string();
    l.out = folder / "stdout.txt";
    l.err = folder / "stderr.txt";
    process_ = std::make_unique<Process>(l);
  }

  Process& process() { return *process_; }
  bool screenOk() const { return screen_.ok(); }

  // Waits for the game's window to be shown and gives it the keyboard focus.
  bool FindWindow(Millis timeout = 20s) {
    if (!process_->started()) return false;
    const ToolResult found = RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                      std::to_string(process_->pid()), "--name", "^DELVORIX$"},
                                     display_, timeout);
    if (!found.status || *found.status != 0) return false;
    window_ = std::strtoul(found.out.c_str(), nullptr, 10);
    if (window_ == 0) return false;
    const ToolResult focus =
        RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window_)}, display_);
    return focus.status == 0;
  }

  // Waits for the game's window to be shown, asking the server itself every few milliseconds
  // (no tool to start, no focus given): for a picture that is on screen only a few seconds.
  bool SpotWindow(Millis timeout = 20s) {
    if (!process_->started()) return false;
    return WaitUntil(
        [&] {
          if (const auto w = screen_.FindShown(process_->pid())) window_ = *w;
          return window_ != 0;
        },
        timeout, 5ms);
  }

  // A real key event through the server (XTEST) to the focused window: press and release.
  bool Key(const std::string& keysym) {
    const ToolResult r = RunTool({"xdotool", "key", keysym}, display_);
    return r.status == 0;
  }

  // A key held down, or let go of, as a player's finger does: the key's own events alone.
  bool KeyDown(const std::string& keysym) {
    return RunTool({"xdotool", "keydown", keysym}, display_).status == 0;
  }
  bool KeyUp(const std::string& keysym) {
    return RunTool({"xdotool", "keyup", keysym}, display_).status == 0;
  }
  // The window's title as a window manager shows it.
  std::string Title() { return window_ ? screen_.Title(window_) : std::string{}; }

  std::optional<Picture> Grab() { return window_ ? screen_.Grab(window_) : std::nullopt; }

  // Polls the window until `shows` holds for its picture; `last` gets the last picture seen,
  // which also goes to the folder's "last-seen.ppm" when the wait fails.
  bool WaitForScreen(const std::function<bool(const Picture&)>& shows, Millis timeout,
                     Picture* last = nullptr) {
    Picture seen;
    const bool shown = WaitUntil(
        [&] {
          const auto p = Grab();
          if (!p) return false;
          seen = *p;
          return shows(seen);
        },
        timeout, 30ms);
    if (!shown) SavePicture(seen, folder_ + "/last-seen.ppm");
    if (last) *last = seen;
    return shown;
  }

 private:
  std::string display_;
  std::string folder_;
  XScreen screen_;
  std::unique_ptr<Process> process_;
  Window window_ = 0;
};

// ---- What the player sees ----

struct Point {
  int x, y;
};

inline bool AllOf(const Picture& p, int colour, std::initializer_list<Point> points) {
  for (const Point& q : points)
    if (p.At(q.x, q.y) != colour) return false;
  return true;
}

// The title in full: the blue title window, the white frame of the window in it, the credit
// line in yellow.
inline bool ShowsTitle(const Picture& p) {
  return AllOf(p, 1, {{20, 20}, {620, 20}, {560, 110}, {140, 60}, {300, 110}}) &&
         AllOf(p, 15, {{300, 27}, {123, 80}, {459, 80}, {300, 147}}) &&
         p.Count(14, 184, 120, 383, 127) > 300;
}

// "PRESS ANY KEY TO / BEGIN LEVEL n": a white box with a blue outline over the Board's middle,
// red letters in it.
inline bool ShowsBeginPrompt(const Picture& p) {
  return AllOf(p, 1, {{250, 94}, {397, 94}, {320, 84}, {320, 103}}) &&
         AllOf(p, 15, {{251, 85}, {396, 102}, {255, 90}}) && p.Count(4, 251, 85, 396, 102) > 150;
}

// " QUIT PROGRAM (Y/N)? ": a grey box with a yellow outline, red letters.
inline bool ShowsQuitDialog(const Picture& p) {
  return AllOf(p, 14, {{194, 90}, {433, 90}, {300, 80}, {300, 107}}) &&
         AllOf(p, 7, {{196, 82}, {431, 105}}) && p.Count(4, 195, 81, 432, 106) > 150;
}

struct CellAt {
  int col = 0, row = 0;
  bool operator==(const CellAt&) const = default;
};

// The Cell whose probe colour is the man's, when exactly one has it.
inline std::optional<CellAt> FindMan(const Picture& p) {
  std::optional<CellAt> man;
  for (int row = 1; row <= BoardRows; ++row)
    for (int col = 1; col <= BoardColumns; ++col)
      if (p.Probe(col, row) == CellMan) {
        if (man) return std::nullopt;
        man = CellAt{col, row};
      }
  return man;
}

struct Arrow {
  const char* keysym;
  int dc, dr;
};
constexpr Arrow Arrows[] = {{"Right", 1, 0}, {"Left", -1, 0}, {"Down", 0, 1}, {"Up", 0, -1}};

// Whether a creature looks at `cell` along its row or column with nothing in between that
// stops a shot.
inline bool InLineOfFire(const Picture& p, CellAt cell) {
  for (const Arrow& a : Arrows) {
    for (int c = cell.col + a.dc, r = cell.row + a.dr;
         c >= 1 && c <= BoardColumns && r >= 1 && r <= BoardRows; c += a.dc, r += a.dr) {
      const int probe = p.Probe(c, r);
      if (probe == CellSolid) return true;
      if (probe == CellGold || probe == CellBlock || probe == CellExit) break;
    }
  }
  return false;
}

// A step the man can take at once (onto an empty Cell or a gold piece, or pushing a block onto
// an empty Cell), out of the creatures' sight where there is one, and where it leads.
inline std::optional<std::pair<Arrow, CellAt>> PickStep(const Picture& p, CellAt man) {
  auto onBoard = [](CellAt c) {
    return c.col >= 1 && c.col <= BoardColumns && c.row >= 1 && c.row <= BoardRows;
  };
  std::optional<std::pair<Arrow, CellAt>> fallback;
  for (const Arrow& a : Arrows) {
    const CellAt to{man.col + a.dc, man.row + a.dr}, beyond{to.col + a.dc, to.row + a.dr};
    if (!onBoard(to)) continue;
    const int probe = p.Probe(to.col, to.row);
    const bool push =
        probe == CellBlock && onBoard(beyond) && p.Probe(beyond.col, beyond.row) == CellEmpty;
    if (probe != CellEmpty && probe != CellGold && !push) continue;
    if (!InLineOfFire(p, to)) return std::pair{a, to};
    if (!fallback) fallback = std::pair{a, to};
  }
  return fallback;
}

// One arrow key, and the wait until the window shows the man in the Cell it leads to. A creature
// may step into the way meanwhile, or shoot the man, so it tries again from where the man is
// once he is back on the Board.
inline bool StepMan(GameWindow& game, std::string* why) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Picture before;
    if (!game.WaitForScreen([](const Picture& p) { return FindMan(p).has_value(); }, 10s,
                            &before)) {
      *why = "the man is not on the Board";
      return false;
    }
    const CellAt man = *FindMan(before);
    const auto step = PickStep(before, man);
    if (!step) {
      *why = "the man cannot move";
      return false;
    }
    if (!game.Key(step->first.keysym)) {
      *why = "xdotool could not type";
      return false;
    }
    const CellAt to = step->second;
    if (game.WaitForScreen(
            [&](const Picture& p) {
              return p.Probe(to.col, to.row) == CellMan && p.Probe(man.col, man.row) != CellMan;
            },
            3s))
      return true;
    *why = std::string("after ") + step->first.keysym + " the man did not show in column " +
           std::to_string(to.col) + " row " + std::to_string(to.row);
  }
  return false;
}

// Q, and the wait for the question. A Q that comes while the man is being lost goes with the keys
// flushed then, so it is typed again (a second Q while asked is no answer and is ignored).
inline bool AskToQuit(GameWindow& game) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!game.Key("q")) return false;
    if (game.WaitForScreen(ShowsQuitDialog, 4s)) return true;
  }
  return false;
}

// Each test gets its own X server; without one, or without xdotool, the test is skipped.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    x_ = std::make_unique<XServer>();
    if (!x_->ok()) GTEST_SKIP() << x_->whyNot();
  }
  const XServer& x() const { return *x_; }

 private:
  std::unique_ptr<XServer> x_;
};

}  // namespace e2e
