// The page around the game: the canvas kept at 4:3 on black, the keys, fullscreen, sound after
// the first key or click, a pause when the tab is hidden, saving the session; on a touch screen
// a d-pad and buttons that are keys of the game's keyboard; a game controller; offline play.
//   index.html                 play
//   index.html?replay=FILE     show a recorded session at real speed (FILE beside the page)
//   index.html?script=FILE     run a session script flat out, as the headless runner does
//   index.html?autoplay        the computer plays, a demo at a person's pace until a key
//   &canvas=WxH                a canvas of exactly W x H device pixels (for tests)
//   &clock=HH:MM:SS.hh&date=MM-DD-YYYY   the PC's start, as a script's clock and date lines
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const body = document.body;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const soundNote = document.getElementById('sound');
  const volumeNote = document.getElementById('volume');
  const saveButton = document.getElementById('save');
  const downloadButton = document.getElementById('download');
  const dpad = document.getElementById('dpad');
  const buttons = document.getElementById('buttons');
  const answers = document.getElementById('answers');
  const typing = document.getElementById('typing');
  const fixedSize = /^(\d{1,4})x(\d{1,4})$/.exec(params.get('canvas') || '');
  const playing = !params.has('replay') && !params.has('script');

  const page = {canvas: canvas};
  const args = [];
  const Module = (window.Module = {
    arguments: args,
    delvorixPage: page,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  });

  function api() {
    return page.ready ? Module.delvorix : null;
  }

  function say(text) {
    notice.textContent = text;
    notice.hidden = !text;
  }

  // ---- touch or not: a screen whose main pointer is a finger gets the touch controls ----

  const coarse = window.matchMedia('(pointer: coarse)');
  function touchMode() {
    return playing && coarse.matches;
  }

  // ---- the layout: the largest 4:3 picture in whole device pixels, the controls beside it
  // in landscape and below it in portrait ----

  const PadSide = 150;  // CSS pixels a side column of controls needs at least, in landscape
  const PadBelow = 230;  // and the controls below the picture, in portrait
  let sentW = 0, sentH = 0;

  function place(element, x, y, w, h) {
    element.style.left = x + 'px';
    element.style.top = y + 'px';
    element.style.width = w + 'px';
    element.style.height = h + 'px';
  }

  function insets() {
    const style = getComputedStyle(body);
    return ['Top', 'Right', 'Bottom', 'Left'].map((side) => parseFloat(style['padding' + side]) || 0);
  }

  function layoutTouch() {
    // The safe area: the body's padding is the notch's and the rounded corners'.
    const [top, right, bottom, left] = insets();
    const W = window.innerWidth - left - right, H = window.innerHeight - top - bottom;
    let pw, ph;
    if (W > H) {
      pw = Math.min(W - 2 * PadSide, (H * 4) / 3);
      pw = Math.max(pw, Math.min(W, (H * 4) / 3) / 2);
      ph = (pw * 3) / 4;
      const side = (W - pw) / 2;
      place(stage, left + side, top + (H - ph) / 2, pw, ph);
      place(dpad, left, top, side, H);
      place(buttons, left + side + pw, top, side, H);
      body.dataset.orientation = 'landscape';
    } else {
      pw = Math.min(W, ((H - PadBelow) * 4) / 3);
      pw = Math.max(pw, W / 2);
      ph = (pw * 3) / 4;
      place(stage, left + (W - pw) / 2, top, pw, ph);
      place(dpad, left, top + ph, W / 2, H - ph);
      place(buttons, left + W / 2, top + ph, W / 2, H - ph);
      body.dataset.orientation = 'portrait';
    }
    const padBox = dpad.getBoundingClientRect();
    const size = Math.max(96, Math.min(padBox.width - 16, padBox.height - 16, 240));
    dpad.style.setProperty('--pad', size + 'px');
  }

  function layout() {
    const touch = touchMode();
    body.classList.toggle('touch', touch);
    if (touch) layoutTouch();
    else for (const e of [stage, dpad, buttons]) e.removeAttribute('style');
    const ratio = window.devicePixelRatio || 1;
    let w, h;
    if (fixedSize) {
      w = Number(fixedSize[1]);
      h = Number(fixedSize[2]);
    } else {
      const box = stage.getBoundingClientRect();
      const cssW = Math.min(box.width, (box.height * 4) / 3);
      w = Math.max(1, Math.floor(cssW * ratio));
      h = Math.max(1, Math.floor((cssW * 3 * ratio) / 4));
    }
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    if (api() && (w !== sentW || h !== sentH)) {
      sentW = w;
      sentH = h;
      api().canvasSize(w, h);
    }
  }
  page.onReady = function () {
    sentW = sentH = 0;
    layout();
    // The offline copy is made once the program runs, so that it never slows the first picture.
    offline();
  };
  new ResizeObserver(layout).observe(stage);
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  if (coarse.addEventListener) coarse.addEventListener('change', layout);

  // ---- fullscreen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('fullscreen').addEventListener('click', () => {
    toggleFullscreen();
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', layout);

  // ---- sound, after the first key or click ----

  function gesture() {
    const game = api();
    if (!game) return;
    game.startSound();
    if (page.audio) soundNote.hidden = true;
  }
  stage.addEventListener('pointerdown', () => {
    gesture();
    if (!touchMode()) canvas.focus();
  });

  // ---- leaving the page while a game runs asks first ----

  // A game runs from the first key it takes until the program ends.
  function tookKey() {
    if (playing) page.inGame = true;
  }
  window.addEventListener('beforeunload', (e) => {
    if (!page.inGame || page.over) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // ---- keys: every key of the game's goes to the game, not to the browser ----

  // The browser keeps its own shortcuts, reloading and its tools.
  function browsers(e) {
    return e.ctrlKey || e.metaKey || e.code === 'F5' || e.code === 'F12';
  }
  window.addEventListener(
    'keydown',
    (e) => {
      if (page.over) {
        if (!browsers(e) && !e.repeat) location.reload();
        return;
      }
      // A device's own keyboard composing into the text field: its input events say what.
      if (e.isComposing || e.keyCode === 229) return;
      gesture();
      if (browsers(e)) return;
      const game = api();
      const taken = game ? game.key(e, true) : 0;
      if (taken === 2 && !e.repeat) toggleFullscreen();
      if (taken === 1) tookKey();
      if (taken) e.preventDefault();
    },
    true,
  );
  window.addEventListener(
    'keyup',
    (e) => {
      const game = api();
      if (game && game.key(e, false)) e.preventDefault();
    },
    true,
  );
  // As the window does when it loses the keyboard: in play the game pauses; back before it
  // did, it does not. The text field for initials is the page's own.
  window.addEventListener('blur', () => api() && api().focus('blur'));
  window.addEventListener('focus', () => api() && !document.hidden && api().focus('back'));
  document.addEventListener('visibilitychange', () => {
    if (api()) api().focus(document.hidden ? 'hidden' : document.hasFocus() ? 'back' : 'blur');
  });

  // A key of the game's keyboard from a touch or a controller, stamped as the keyboard's are.
  function sendKey(code, down, stamp) {
    const game = api();
    if (!game) return 0;
    if (down) gesture();
    const taken = game.key({code: code, timeStamp: stamp}, down);
    if (down && taken === 1) tookKey();
    return taken;
  }

  // ---- the touch controls ----

  // A button is held as a key is held: down with its first finger, up with its last.
  function holdable(element, down, up) {
    const fingers = new Set();
    element.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (element.setPointerCapture) element.setPointerCapture(e.pointerId);
      if (fingers.size === 0) down(e.timeStamp);
      fingers.add(e.pointerId);
      element.classList.add('on');
    });
    const lift = (e) => {
      if (!fingers.delete(e.pointerId) || fingers.size) return;
      element.classList.remove('on');
      up(e.timeStamp);
    };
    for (const kind of ['pointerup', 'pointercancel', 'lostpointercapture'])
      element.addEventListener(kind, lift);
  }
  for (const button of buttons.querySelectorAll('button[data-code]')) {
    const code = button.dataset.code;
    holdable(button, (t) => sendKey(code, true, t), (t) => sendKey(code, false, t));
  }
  for (const button of buttons.querySelectorAll('button[data-assist]')) {
    const what = button.dataset.assist;
    holdable(button, () => api() && api().assist(what), () => {});
  }

  // The d-pad: the arrow under the finger, changing as it slides, up when it lifts.
  const arrows = {
    ArrowUp: dpad.querySelector('.up'),
    ArrowDown: dpad.querySelector('.down'),
    ArrowLeft: dpad.querySelector('.left'),
    ArrowRight: dpad.querySelector('.right'),
  };
  const padFingers = new Map();  // pointerId: the arrow it holds, or null in the middle
  function arrowAt(e) {
    const box = dpad.querySelector('.pad').getBoundingClientRect();
    const dx = e.clientX - (box.left + box.width / 2), dy = e.clientY - (box.top + box.height / 2);
    if (Math.hypot(dx, dy) < box.width * 0.12) return null;  // the middle holds nothing
    if (Math.abs(dx) > Math.abs(dy)) return dx > 0 ? 'ArrowRight' : 'ArrowLeft';
    return dy > 0 ? 'ArrowDown' : 'ArrowUp';
  }
  function padHold(id, arrow, stamp) {
    const was = padFingers.has(id) ? padFingers.get(id) : null;
    if (was === arrow) return;
    if (was) {
      arrows[was].classList.remove('on');
      sendKey(was, false, stamp);
    }
    if (arrow) {
      arrows[arrow].classList.add('on');
      sendKey(arrow, true, stamp);
    }
    padFingers.set(id, arrow);
  }
  dpad.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    if (dpad.setPointerCapture) dpad.setPointerCapture(e.pointerId);
    padHold(e.pointerId, arrowAt(e), e.timeStamp);
  });
  dpad.addEventListener('pointermove', (e) => {
    if (padFingers.has(e.pointerId)) padHold(e.pointerId, arrowAt(e), e.timeStamp);
  });
  for (const kind of ['pointerup', 'pointercancel', 'lostpointercapture'])
    dpad.addEventListener(kind, (e) => {
      if (!padFingers.has(e.pointerId)) return;
      padHold(e.pointerId, null, e.timeStamp);
      padFingers.delete(e.pointerId);
    });

  // Nothing of the page moves under a finger: no long-press menu, no pinch or double-tap zoom.
  document.addEventListener('contextmenu', (e) => touchMode() && e.preventDefault());
  document.addEventListener(
    'touchmove',
    (e) => touchMode() && e.target !== typing && e.preventDefault(),
    {passive: false},
  );
  document.addEventListener('gesturestart', (e) => e.preventDefault());
  document.addEventListener('dblclick', (e) => touchMode() && e.preventDefault());

  // ---- what the game asks: the keys that answer it first; the device's keyboard to type ----

  const QUESTIONS = ['', 'goon', 'choice', 'typing'];
  let typed = '';
  page.asking = function (asking, allowed) {
    const kind = QUESTIONS[asking] || '';
    page.question = kind;
    for (const part of answers.children) part.hidden = !part.classList.contains(kind);
    if (kind === 'choice') {
      for (const b of answers.querySelectorAll('.choice button'))
        b.hidden = !allowed.toUpperCase().includes(b.dataset.code.slice(3));
    }
    if (kind === 'typing') {
      typed = typing.value = '';
      if (touchMode()) typing.focus();
    } else if (document.activeElement === typing) {
      typing.blur();  // the device's keyboard closes
      typing.value = typed = '';
    }
  };
  // Each letter typed into the field is a key of the game's keyboard; what the device's keyboard
  // takes back is a Backspace.
  function typeKey(code, stamp) {
    sendKey(code, true, stamp);
    sendKey(code, false, stamp);
  }
  typing.addEventListener('input', (e) => {
    const now = typing.value;
    let same = 0;
    while (same < typed.length && same < now.length && typed[same] === now[same]) ++same;
    for (let i = typed.length; i > same; --i) typeKey('Backspace', e.timeStamp);
    for (const c of now.slice(same).toUpperCase()) {
      if (c >= 'A' && c <= 'Z') typeKey('Key' + c, e.timeStamp);
      else if (c >= '0' && c <= '9') typeKey('Digit' + c, e.timeStamp);
      else if (c === ' ') typeKey('Space', e.timeStamp);
    }
    typed = now;
  });
  typing.addEventListener('keydown', (e) => {
    // A device's Enter that the page's key handler left alone (it names no key).
    if ((e.key === 'Enter' || e.keyCode === 13) && !e.code) {
      e.preventDefault();
      typeKey('Enter', e.timeStamp);
    }
  });

  // ---- a game controller, as the window maps one ----

  const PadButtons = [
    [12, 'ArrowUp'], [13, 'ArrowDown'], [14, 'ArrowLeft'], [15, 'ArrowRight'],
    [0, 'Enter'], [1, 'Escape'], [2, 'KeyN'], [3, 'KeyY'], [9, 'KeyP'],
  ];
  // As the window's: out past about half way presses a direction, back within about a third
  // lets it go, and a direction holds within 53 degrees of its axis.
  const StickPressAt = 16000 / 32767, StickReleaseAt = 10000 / 32767;
  const Directions = {ArrowUp: [0, -1], ArrowDown: [0, 1], ArrowLeft: [-1, 0], ArrowRight: [1, 0]};
  function stickDirection(was, x, y) {
    if (was) {
      const [dx, dy] = Directions[was];
      const along = dx * x + dy * y, across = Math.abs(dy * x + dx * y);
      if (along >= StickReleaseAt && 3 * across <= 4 * along) return was;
    }
    if (Math.abs(x) < StickPressAt && Math.abs(y) < StickPressAt) return null;
    if (Math.abs(x) > Math.abs(y)) return x > 0 ? 'ArrowRight' : 'ArrowLeft';
    return y > 0 ? 'ArrowDown' : 'ArrowUp';
  }
  const controllers = new Map();  // index: {keys held: Set of codes, stick: its direction}
  function releaseController(index, stamp) {
    const c = controllers.get(index);
    if (!c) return;
    for (const code of c.held) sendKey(code, false, stamp);
    controllers.delete(index);
  }
  function pollControllers() {
    const stamp = performance.now();
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const seen = new Set();
    for (const pad of pads) {
      if (!pad || !pad.connected) continue;
      seen.add(pad.index);
      if (!controllers.has(pad.index)) controllers.set(pad.index, {held: new Set(), stick: null});
      const c = controllers.get(pad.index);
      const want = new Set();
      for (const [i, code] of PadButtons) if (pad.buttons[i] && pad.buttons[i].pressed) want.add(code);
      c.stick = stickDirection(c.stick, pad.axes[0] || 0, pad.axes[1] || 0);
      if (c.stick) want.add(c.stick);
      for (const code of c.held) if (!want.has(code)) sendKey(code, false, stamp);
      for (const code of want) if (!c.held.has(code)) sendKey(code, true, stamp);
      c.held = want;
    }
    for (const index of [...controllers.keys()]) if (!seen.has(index)) releaseController(index, stamp);
    if (controllers.size) requestAnimationFrame(pollControllers);
    else polling = false;
  }
  let polling = false;
  function startPolling() {
    if (polling) return;
    polling = true;
    requestAnimationFrame(pollControllers);
  }
  window.addEventListener('gamepadconnected', startPolling);
  window.addEventListener('gamepaddisconnected', (e) => releaseController(e.gamepad.index, e.timeStamp));

  // ---- the volume, kept in the browser for the next visit, and the demo ----

  const volumeKey = 'delvorix.volume';
  function storedVolume() {
    try {
      const v = localStorage.getItem(volumeKey);
      return /^\d{1,3}$/.test(v || '') && Number(v) <= 100 ? Number(v) : null;
    } catch (e) {
      return null;
    }
  }
  page.volumeChanged = function (percent) {
    volumeNote.textContent = 'Volume ' + percent + '% (F7, F8)';
    try {
      localStorage.setItem(volumeKey, String(percent));
    } catch (e) {}
  };
  page.demoChanged = function (on) {
    document.title = on ? 'DELVORIX \u2014 DEMO' : 'DELVORIX';
  };

  // ---- the session, and the saves as files ----

  function download(text, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }
  saveButton.addEventListener('click', () => {
    const text = api() && api().readFile('/session/session.txt');
    if (text) download(text, 'delvorix-session.txt');
    canvas.focus();
  });

  // ---- rewinding, saving and loading, as F2, F5 and F9 in the window ----

  const rewindButton = document.getElementById('rewind');
  const assist = (what) => api() && api().assist(what);
  rewindButton.addEventListener('pointerdown', (e) => {
    rewindButton.setPointerCapture(e.pointerId);
    assist('rewind-down');
  });
  for (const up of ['pointerup', 'pointercancel', 'lostpointercapture'])
    rewindButton.addEventListener(up, () => {
      assist('rewind-up');
      canvas.focus();
    });
  document.getElementById('quicksave').addEventListener('click', () => {
    assist('save');
    canvas.focus();
  });
  document.getElementById('quickload').addEventListener('click', () => {
    assist('load');
    canvas.focus();
  });
  // A save the program wrote into the game folder: kept in the page's storage, and a file only
  // when the player asks for one.
  page.saved = function (path) {
    page.latestSave = path;
    downloadButton.disabled = false;
  };
  downloadButton.addEventListener('click', () => {
    const path = page.latestSave;
    const text = path && api() && api().readFile(path);
    if (text) download(text, path.slice(path.lastIndexOf('/') + 1));
    canvas.focus();
  });

  page.onEnd = function (status, message) {
    const why = message ? message + '\n\n' : '';
    say(why + 'The program has ended.\nPress a key or click to start it again.');
    stage.addEventListener('pointerdown', () => location.reload());
  };

  // ---- offline: the page, the program and the pictures kept by a service worker ----

  // A new version found on the server waits until the next start; it is taken then, before
  // any game, with one reload.
  function offline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').then((registration) => {
      const waiting = registration.waiting;
      if (waiting && navigator.serviceWorker.controller && !page.inGame) {
        navigator.serviceWorker.addEventListener('controllerchange', () => {
          if (!page.inGame) location.reload();
        });
        waiting.postMessage('take-over');
      }
    }).catch((error) => console.warn('delvorix: no offline copy', error));
  }

  // ---- start: a script first, when there is one, then the program ----

  async function start() {
    const replay = params.get('replay');
    const script = replay || params.get('script');
    if (script) {
      saveButton.hidden = downloadButton.hidden = true;
      for (const id of ['rewind', 'quicksave', 'quickload']) document.getElementById(id).hidden = true;
      // Only a file beside the page: a link cannot make the page fetch from elsewhere.
      const url = new URL(script, location.href);
      if (url.origin !== location.origin) throw new Error('the session must come from this site');
      const response = await fetch(url);
      if (!response.ok) throw new Error('cannot read ' + script);
      page.script = await response.text();
      args.push(replay ? '--replay' : '--script', '/session/script.txt');
    } else if (params.has('autoplay')) {
      args.push('--autoplay');
    }
    const clock = params.get('clock'), date = params.get('date');
    if (!script && clock && /^\d{1,2}:\d{2}:\d{2}(\.\d{1,2})?$/.test(clock)) args.push('--clock', clock);
    if (!script && date && /^\d{1,2}-\d{1,2}-\d{4}$/.test(date)) args.push('--date', date);
    const volume = storedVolume();
    if (volume !== null) args.push('--volume', String(volume));
    layout();
    const program = document.createElement('script');
    program.src = 'delvorix.js';
    program.onerror = () => say('The game could not be loaded.');
    document.body.appendChild(program);
    if (!touchMode()) canvas.focus();
  }
  start().catch((error) => say(String(error.message || error)));
})();
