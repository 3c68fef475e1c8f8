// The game in a browser tab. The page (web/index.html) calls the functions below; the program
// runs as it does in the window, with its files in the browser's storage.
#include <emscripten.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "autoplay/autoplay_host.h"
#include "autoplay/player.h"
#include "host/session/real_start.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/script_recorder.h"
#include "host/session/session.h"
#include "host/web/canvas.h"
#include "host/web/game_folder.h"
#include "host/web/web_audio.h"
#include "host/web/web_host.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "shell/startup.h"

namespace {

// Where the page finds what the program wrote: the session being played, a script's shots
// and dumps. Neither is kept in storage.
constexpr const char* SessionPath = "/session/session.txt";
constexpr const char* OutFolder = "/out/";

WebAudio& Audio() {
  static WebAudio audio;
  return audio;
}

// clang-format off
EM_JS(void, TellPageTheEnd, (int status, const char* message), {
  Module.delvorixPage.ended(status, UTF8ToString(message));
});
// clang-format on

struct Options {
  WebHost::Mode mode = WebHost::Mode::Play;
  std::string script;
  bool autoplay = false;  // a demo at a person's pace, until a key
  int volume = 100;
  // The PC's start as a script's clock and date lines give it; empty: the real time and date.
  std::string clock, date;
};

std::optional<Options> ReadOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--replay" || arg == "--script") && i + 1 < argc) {
      o.mode = arg == "--replay" ? WebHost::Mode::Replay : WebHost::Mode::FlatOut;
      o.script = argv[++i];
    } else if (arg == "--autoplay") {
      o.autoplay = true;
    } else if ((arg == "--clock" || arg == "--date") && i + 1 < argc) {
      (arg == "--clock" ? o.clock : o.date) = argv[++i];
    } else if (arg == "--volume" && i + 1 < argc) {
      const std::string level = argv[++i];
      int percent = -1;
      const auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), percent);
      if (error != std::errc{} || end != level.data() + level.size() || percent < 0 ||
          percent > 100)
        return std::nullopt;
      o.volume = percent;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

struct End {
  int status = 0;
  std::string message;
};

// The start a page asked for, read as a script's own clock and date lines are.
bool ApplyAskedStart(const Options& o, Machine& m) {
  if (o.clock.empty() && o.date.empty()) return true;
  for (const std::string* part : {&o.clock, &o.date})
    if (part->find_first_of("\r\n") != std::string::npos) return false;
  std::istringstream lines((o.clock.empty() ? "" : "clock " + o.clock + "\n") +
                           (o.date.empty() ? "" : "date " + o.date + "\n"));
  try {
    ScriptReader start(lines, "the page's start");
    if (start.Next()) return false;
    ApplyStart(start.start(), m);
  } catch (const ScriptError&) {
    return false;
  }
  return true;
}

End Run(const Options& options) {
  GameFolder folder;
  if (!folder.Enter()) return {1, "cannot open the game folder"};

  auto m = std::make_unique<Machine>();
  SetRealStart(m->clock);
  if (options.mode == WebHost::Mode::Play && !ApplyAskedStart(options, *m))
    return {2, "the page's clock or date cannot be read"};
  std::optional<ScriptPlayer> player;
  std::optional<ScriptRecorder> recorder;
  try {
    if (options.mode != WebHost::Mode::Play) {
      auto script = std::make_unique<ScriptReader>(options.script);
      ApplyStart(script->start(), *m);
      // A script comes from a link: its shots and dumps may only name plain files, and they go
      // to the output folder, never over the game's own files.
      player.emplace(std::move(script), ScriptOutputs::Folder(OutFolder, true));
    }
  } catch (const ScriptError& e) {
    return {2, "session script line " + std::to_string(e.line) + ": " + e.message};
  }

  // What the speaker played is let go once it has ended and the page's audio has it.
  m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
  Audio().Attach(m->speaker);
  CanvasPresenter canvas;
  WebHost host(options.mode, canvas, Audio(), folder, player ? &*player : nullptr,
               recorder ? &*recorder : nullptr);
  m->host = &host;
  host.SetVolume(options.volume);
  std::unique_ptr<Host> demo;
  if (options.autoplay && options.mode == WebHost::Mode::Play) {
    demo = MakeAutoplay(host, HumanPace());
    m->host = demo.get();
    host.ShowDemo();
  }
  // Played here, the session keeps its timeline: rewinding, saving and loading, and the
  // session the page saves, as played.
  std::unique_ptr<Session> session;
  End end;
  try {
    // The demo's keys are the computer's, not the player's: no timeline of them.
    if (options.mode == WebHost::Mode::Play && !demo) {
      Session::Options sessionOptions = Session::DefaultOptions();
      sessionOptions.recordPath = SessionPath;
      session = std::make_unique<Session>(*m, TheProgram(), host, sessionOptions);
      host.UseSession(session.get());
      m->host = session.get();
      session->Run();
    } else {
      RunProgram(*m);
    }
  } catch (const ProgramExit& exit) {
    end = {exit.status, exit.message};
  } catch (const ScriptError& e) {
    end = {2, e.message};
  }
  m->host = nullptr;
  Audio().Detach();
  // A replay must end where this session did: at the close, or just after the moment the
  // program ended by itself, so that it still finishes what it did at that moment.
  if (session) session->RecordEnd(host.closed() ? host.closedAt() : m->clock.now + 1);
  host.ShowLast(*m);
  return end;
}

}  // namespace

// The page's side of things: keys, focus, the canvas's size, sound, and requests of tests.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* DelvorixCodeBuffer() {
  static char code[32];
  return code;
}

// A key went down or up (the code is in the buffer above). 0: not a key of the game's, the
// browser may have it; 1: the game's; 2: the page's fullscreen key.
EMSCRIPTEN_KEEPALIVE int DelvorixKey(int down, int mods, double timeMs) {
  PageEvent e;
  e.kind = down ? PageEvent::Kind::KeyDown : PageEvent::Kind::KeyUp;
  e.code.assign(DelvorixCodeBuffer(), strnlen(DelvorixCodeBuffer(), 31));
  e.mods = {.shift = (mods & 1) != 0,
            .ctrl = (mods & 2) != 0,
            .alt = (mods & 4) != 0,
            .capsLock = (mods & 8) != 0,
            .numLock = (mods & 16) != 0};
  e.realNs = static_cast<int64_t>(timeMs * 1e6);
  const PhysicalKey* key = KeyByCode(e.code);
  const int answer = !key ? 0 : down && IsFullscreenKey(*key, e.mods) ? 2 : 1;
  if (key) PostPageEvent(std::move(e));
  return answer;
}

// 0: the page lost the keyboard; 1: the tab was hidden; 2: the page has both again.
EMSCRIPTEN_KEEPALIVE void DelvorixFocus(int what, double timeMs) {
  constexpr PageEvent::Kind kinds[] = {PageEvent::Kind::Blur, PageEvent::Kind::Hidden,
                                       PageEvent::Kind::Back};
  if (what < 0 || what > 2) return;
  PageEvent e;
  e.kind = kinds[what];
  e.realNs = static_cast<int64_t>(timeMs * 1e6);
  PostPageEvent(std::move(e));
}

EMSCRIPTEN_KEEPALIVE void DelvorixCanvasSize(int width, int height) {
  PageEvent e;
  e.kind = PageEvent::Kind::Resize;
  e.realNs = RealNowNs();
  e.width = width;
  e.height = height;
  PostPageEvent(std::move(e));
}

// The page made its audio context (at a key or a click); `contextTime` is its clock now.
EMSCRIPTEN_KEEPALIVE void DelvorixAudioStart(int sampleRate, double contextTime) {
  Audio().Start(sampleRate, contextTime);
}

// Ends the session as the window's close button does; with `dump`, first writes the state of
// that moment to /out/end.txt.
EMSCRIPTEN_KEEPALIVE void DelvorixEnd(int dump) {
  PageEvent e;
  e.realNs = RealNowNs();
  // One event, so that the dump and the session's end share one stamp.
  if (dump) e.code = std::string(OutFolder) + "end.txt";
  e.kind = PageEvent::Kind::End;
  PostPageEvent(std::move(e));
}

// The page's buttons for rewinding (held: 0 down, 1 up), quick-saving (2) and quick-loading (3).
EMSCRIPTEN_KEEPALIVE void DelvorixAssist(int what, double timeMs) {
  if (what < AssistRewindDown || what > AssistQuickLoad) return;
  PageEvent e;
  e.kind = PageEvent::Kind::Assist;
  e.realNs = static_cast<int64_t>(timeMs * 1e6);
  e.width = what;
  PostPageEvent(std::move(e));
}

// Writes the state of this moment to /out/NAME, as a script's dump line would.
EMSCRIPTEN_KEEPALIVE void DelvorixDump() {
  PageEvent e;
  e.kind = PageEvent::Kind::Dump;
  e.realNs = RealNowNs();
  e.code = std::string(OutFolder) + "now.txt";
  PostPageEvent(std::move(e));
}

}  // extern "C"

int main(int argc, char** argv) {
  const std::optional<Options> options = ReadOptions(argc, argv);
  End end = options ? Run(*options) : End{2, "unknown options"};
  if (!end.message.empty()) std::fprintf(stderr, "delvorix: %s\n", end.message.c_str());
  TellPageTheEnd(end.status, end.message.c_str());
  return end.status;
}
