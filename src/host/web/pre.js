// Runs inside the program's module, before it starts: the game folder in the browser's storage,
// what the program asks of the page (Module.delvorixPage) and what the page may ask of the
// program (Module.delvorix).
(function () {
  'use strict';
  const page = (Module.delvorixPage = Module.delvorixPage || {});
  page.ready = false;

  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function () {
    FS.mkdir('/game');
    FS.mkdir('/out');
    FS.mkdir('/session');
    if (typeof page.script === 'string') FS.writeFile('/session/script.txt', page.script);
    FS.mount(IDBFS, {}, '/game');
    addRunDependency('game-folder');
    FS.syncfs(true, function (error) {
      page.storage = !error;
      if (error) console.warn('delvorix: the browser keeps no files for this page', error);
      else noteSynced();
      removeRunDependency('game-folder');
    });
  });
  const runtimeUp = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function () {
    page.ready = true;
    if (runtimeUp) runtimeUp();
    if (page.onReady) page.onReady();
  };

  // ---- asked by the program ----

  page.put = function (pixels, w, h, x, y, rw, rh) {
    const canvas = page.canvas;
    // A canvas resized since is drawn anew once the program hears of it.
    if (!canvas || canvas.width !== w || canvas.height !== h) return;
    // Desynchronized: a change goes to the screen without a frame of the whole page (style,
    // layout, commit) on its main thread, which in Chromium halves what each change costs.
    if (!page.context) page.context = canvas.getContext('2d', {alpha: false, desynchronized: true});
    const data = new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4);
    page.context.putImageData(new ImageData(data, w, h), 0, 0, x, y, rw, rh);
  };

  // The sound: the program hands over rendered samples with the time they are to start.
  page.audioNow = function () {
    return page.audio ? page.audio.currentTime : 0;
  };
  page.audioPlay = function (samples, count, when) {
    const context = page.audio;
    if (!context) return;
    const buffer = context.createBuffer(1, count, context.sampleRate);
    buffer.copyToChannel(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), 0);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.start(Math.max(when, 0));
    // Kept until it has played, so that a rewind can silence what is still to come.
    page.audioSources.add(source);
    source.onended = function () { page.audioSources.delete(source); };
  };
  page.audioSources = new Set();
  page.audioStop = function () {
    for (const source of page.audioSources) {
      try {
        source.stop();
      } catch (e) {
      }
    }
    page.audioSources.clear();
  };
  page.audioRest = function (rest) {
    const context = page.audio;
    page.audioResting = !!rest;
    if (context) (rest ? context.suspend() : context.resume()).catch(function () {});
  };

  // ---- the game folder, shared by every tab of the page ----
  // Tabs share one stored copy of the folder. The game's own files (the score file and the
  // damaged ones set aside) go between a tab and storage one by one, at each look the game takes
  // at them and under a lock that every tab takes: first the ones another tab changed come in,
  // then the ones this tab changed go out. A file nobody changed is left alone, so no tab ever
  // writes its old copy over another tab's news.
  const FOLDER = '/game/';
  const LOCK = 'delvorix-game-folder';
  // path: {time: the modification time storage and this tab agreed on at the last exchange,
  // mark: what the file here was then (its node and time: a rename brings in another node)}
  const synced = {};
  let letGo = null;  // ends the hold on the lock

  function isGameFile(name) {
    return name === 'DELVORIX.SCR' || /^DELVORIX\.BAD(\.[0-9]+)?$/.test(name) ||
        /^delvorix-save-[0-9]+\.txt$/.test(name);
  }
  function mark(path) {
    try {
      const st = FS.stat(path);
      return FS.isFile(st.mode) ? st.ino + ':' + st.mtime.getTime() : null;
    } catch (e) {
      return null;
    }
  }
  function gameFiles() {
    let names = [];
    try {
      names = FS.readdir(FOLDER);
    } catch (e) {}
    return names.filter(isGameFile).map((name) => FOLDER + name).filter((p) => mark(p) !== null);
  }
  function done(request) {
    return new Promise(function (resolve, reject) {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }
  function storeOf(mode) {
    return new Promise(function (resolve, reject) {
      IDBFS.getDB('/game', function (error, db) {
        if (error) return reject(error);
        const transaction = db.transaction([IDBFS.DB_STORE_NAME], mode);
        resolve({transaction: transaction, store: transaction.objectStore(IDBFS.DB_STORE_NAME)});
      });
    });
  }
  function noteSynced() {
    for (const path of gameFiles())
      synced[path] = {time: FS.stat(path).mtime.getTime(), mark: mark(path)};
  }

  async function bringIn() {
    const {store} = await storeOf('readonly');
    const [keys, entries] = await Promise.all([done(store.getAllKeys()), done(store.getAll())]);
    const stored = {};
    keys.forEach(function (key, i) {
      if (typeof key === 'string' && key.startsWith(FOLDER) && isGameFile(key.slice(FOLDER.length)))
        stored[key] = entries[i];
    });
    for (const path in stored) {
      const time = stored[path].timestamp.getTime();
      if (synced[path] && synced[path].time === time) continue;  // as this tab last saw it
      FS.writeFile(path, stored[path].contents);
      FS.utime(path, time, time);
      synced[path] = {time: time, mark: mark(path)};
    }
    // Gone from storage since this tab last saw it: another tab set it aside.
    for (const path of gameFiles())
      if (!(path in stored) && path in synced) {
        FS.unlink(path);
        delete synced[path];
      }
  }

  async function sendOut() {
    const {transaction, store} = await storeOf('readwrite');
    const finished = new Promise(function (resolve, reject) {
      transaction.oncomplete = resolve;
      transaction.onerror = transaction.onabort = () => reject(transaction.error);
    });
    const now = {};
    for (const path of gameFiles()) {
      const was = synced[path];
      if (was && was.mark === mark(path)) {
        now[path] = was;
        continue;
      }
      // Every stored version has a time of its own, which is how the other tabs tell it.
      let time = FS.stat(path).mtime.getTime();
      if (was && time <= was.time) time = was.time + 1;
      FS.utime(path, time, time);
      store.put({timestamp: new Date(time), mode: FS.stat(path).mode, contents: FS.readFile(path)},
                path);
      now[path] = {time: time, mark: mark(path)};
    }
    for (const path in synced) if (!(path in now)) store.delete(path);
    await finished;
    for (const path in synced) delete synced[path];
    Object.assign(synced, now);
  }

  page.holdFolder = async function () {
    if (navigator.locks) {
      await new Promise(function (held) {
        navigator.locks.request(LOCK, function () {
          held();
          return new Promise((release) => (letGo = release));
        });
      });
    }
    if (!page.storage) return;
    try {
      await bringIn();
    } catch (error) {
      console.warn('delvorix: the stored game folder could not be read', error);
    }
  };
  page.releaseFolder = async function () {
    try {
      if (page.storage) await sendOut();
    } catch (error) {
      console.warn('delvorix: the game folder could not be kept', error);
    } finally {
      if (letGo) letGo();
      letGo = null;
    }
  };

  page.ended = function (status, message) {
    page.over = {status: status, message: message};
    if (page.onEnd) page.onEnd(status, message);
  };

  // ---- asked by the page ----

  function keyMods(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
        (e.getModifierState && e.getModifierState('CapsLock') ? 8 : 0) |
        (e.getModifierState && e.getModifierState('NumLock') ? 16 : 0);
  }

  Module.delvorix = {
    // 0: not the game's key; 1: the game's; 2: the fullscreen key.
    key: function (e, down) {
      if (!page.ready || page.over) return 0;
      const buffer = Module._DelvorixCodeBuffer();
      const code = String(e.code || '').slice(0, 31);
      for (let i = 0; i < code.length; ++i) HEAPU8[buffer + i] = code.charCodeAt(i) & 0x7f;
      HEAPU8[buffer + code.length] = 0;
      return Module._DelvorixKey(down ? 1 : 0, keyMods(e), e.timeStamp || performance.now());
    },
    // 'blur': the page lost the keyboard; 'hidden': the tab was hidden; 'back': both again.
    focus: function (what) {
      const codes = {blur: 0, hidden: 1, back: 2};
      if (page.ready && !page.over && what in codes)
        Module._DelvorixFocus(codes[what], performance.now());
    },
    canvasSize: function (w, h) {
      if (page.ready) Module._DelvorixCanvasSize(w, h);
    },
    // Browsers allow sound only after a key or a click: this is called at the first one.
    startSound: function () {
      if (page.audio) {
        // Not yet allowed to play at the last try; a context resting for quiet is left alone.
        if (page.audio.state === 'suspended' && !page.audioResting)
          page.audio.resume().catch(function () {});
        return;
      }
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context || !page.ready) return;
      const context = new Context({latencyHint: 'interactive'});
      page.audio = context;
      Module._DelvorixAudioStart(context.sampleRate, context.currentTime);
      if (context.state === 'suspended') context.resume().catch(function () {});
    },
    end: function (dump) {
      if (page.ready && !page.over) Module._DelvorixEnd(dump ? 1 : 0);
    },
    dump: function () {
      if (page.ready && !page.over) Module._DelvorixDump();
    },
    // The window's F2 (held), F5 and F9 as the page's buttons: 'rewind-down', 'rewind-up',
    // 'save', 'load'.
    assist: function (what) {
      const codes = {'rewind-down': 0, 'rewind-up': 1, save: 2, load: 3};
      if (page.ready && !page.over && what in codes)
        Module._DelvorixAssist(codes[what], performance.now());
    },
    readFile: function (path, binary) {
      try {
        return FS.readFile(path, binary ? {} : {encoding: 'utf8'});
      } catch (e) {
        return null;
      }
    },
    writeFile: function (path, data) {
      FS.writeFile(path, data);
    },
    removeFile: function (path) {
      try {
        FS.unlink(path);
      } catch (e) {}
    },
    storage: function () {
      return page.storage;
    },
  };
})();
