// The page around the game: the canvas kept at 4:3 on black, the keys, fullscreen, sound after
// the first key or click, a pause when the tab is hidden, saving the session.
//   index.html                 play
//   index.html?replay=FILE     show a recorded session at real speed (FILE beside the page)
//   index.html?script=FILE     run a session script flat out, as the headless runner does
//   index.html?autoplay        the computer plays, a demo at a person's pace until a key
//   &canvas=WxH                a canvas of exactly W x H device pixels (for tests)
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const soundNote = document.getElementById('sound');
  const volumeNote = document.getElementById('volume');
  const saveButton = document.getElementById('save');
  const fixedSize = /^(\d{1,4})x(\d{1,4})$/.exec(params.get('canvas') || '');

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

  // ---- the canvas: the largest 4:3 rectangle, in whole device pixels ----

  let sentW = 0, sentH = 0;
  function layout() {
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
  };
  new ResizeObserver(layout).observe(stage);
  window.addEventListener('resize', layout);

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
    canvas.focus();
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
      gesture();
      if (browsers(e)) return;
      const game = api();
      const taken = game ? game.key(e, true) : 0;
      if (taken === 2 && !e.repeat) toggleFullscreen();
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
  // did, it does not.
  window.addEventListener('blur', () => api() && api().focus('blur'));
  window.addEventListener('focus', () => api() && !document.hidden && api().focus('back'));
  document.addEventListener('visibilitychange', () => {
    if (api()) api().focus(document.hidden ? 'hidden' : document.hasFocus() ? 'back' : 'blur');
  });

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

  // ---- the session ----

  saveButton.addEventListener('click', () => {
    const text = api() && api().readFile('/session/session.txt');
    if (!text) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    link.download = 'delvorix-session.txt';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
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
  // A save the program wrote into the game folder, offered as a download too.
  page.saved = function (path) {
    const text = api() && api().readFile(path);
    if (!text) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    link.download = path.slice(path.lastIndexOf('/') + 1);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  };

  page.onEnd = function (status, message) {
    const why = message ? message + '\n\n' : '';
    say(why + 'The program has ended.\nPress a key or click to start it again.');
    stage.addEventListener('pointerdown', () => location.reload());
  };

  // ---- start: a script first, when there is one, then the program ----

  async function start() {
    const replay = params.get('replay');
    const script = replay || params.get('script');
    if (script) {
      saveButton.hidden = true;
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
    const volume = storedVolume();
    if (volume !== null) args.push('--volume', String(volume));
    layout();
    const program = document.createElement('script');
    program.src = 'delvorix.js';
    program.onerror = () => say('The game could not be loaded.');
    document.body.appendChild(program);
    canvas.focus();
  }
  start().catch((error) => say(String(error.message || error)));
})();
