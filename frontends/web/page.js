// The page around the WebAssembly core: options from the URL, the still of
// the title, the start on the first click, tap or key (kept while the page
// is still loading), the canvas and the text panel, the speaker through an
// audio worklet, the page's own keys, and "play again" after the farewell.
// Built into quorl.js after the core's loader, so Module is the core.

(function () {
  // What the worklet keeps queued before a frame's samples arrive: enough to
  // ride out a late frame on a busy page.
  const kMarginMs = 30;
  // How long the sound may take to start before the page plays silently.
  // The run's first picture comes at once; the clock then waits for the
  // sound (at most this long), so that the jingle is heard from its start.
  const kSoundStartMs = 3000;
  // The speaker silent this long, the sound chain is suspended until the
  // next tone; longer than the jingle's longest pause (50 retraces).
  const kIdleAfterMs = 1500;
  // Frames already due run one after another in the same turn of the event
  // loop for at most this long; then the page's keys and clicks get a turn.
  const kTurnBudgetMs = 8;
  // How far ahead of its instant a frame may run, woken by a timer: a
  // timer that fires a little early costs no second one.
  const kTimerSlackMs = 1;
  // An animation frame asked for this long ago and not come: the page is
  // shown but gets none (a frame of another page scrolled out of sight), and
  // the run goes on by timers until one comes. Checked this often.
  const kStalledAfterMs = 200;
  const kStallCheckMs = 250;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('picture');
  const panel = document.getElementById('panel');
  const overlay = document.getElementById('overlay');
  const message = document.getElementById('message');
  // The default context: an opaque one ({ alpha: false }) costs Chromium's
  // software compositor more per frame, not less.
  const context2d = canvas.getContext('2d');

  // What the page is doing, for the people and the tests that watch it.
  // clickMs is the click that started the run (it may come while loading),
  // startMs when the run started, firstPictureMs its first picture after
  // the later of the two.
  const status = (window.quorl = {
    state: 'loading', runs: 0, clickMs: null, startMs: null, firstPictureMs: null, exitCode: null,
    audioState: 'none', audioPeak: 0, framesDrawn: 0, emulatedMs: 0, ignoredParameters: [],
  });
  let C = null;  // Module.quorlConstants, once the module is up
  let view_dirty = false;
  let draw_asked = false;
  // The view changed since the run last waited: pictures are moving, so the
  // run wakes with the animation frames, which draw what it made.
  let view_moving = false;
  let image = null;  // the ImageData over the view's pixels in the module's memory
  // The turn that runs frames: when it began, how far ahead of their
  // instants frames may run in it, and what wakes the run's wait.
  let turn_started_ms = 0;
  let turn_slack_ms = 0;
  let wake_run = null;
  let last_animation_frame_ms = null;
  let animation_frame_ms = 1000 / 60;
  let animation_frame_asked_ms = 0;
  let animation_frames_stalled = false;
  let stall_check = null;
  let run_started = false;
  let end_asked = false;
  let pending_click = null;
  let sound_starting = null;  // the sound's start, until the run's clock waits for it
  let waits = 0;
  let muted = false;
  let saved = 0;
  const shown_waiters = [];
  // node: the worklet once made; worklet: the same while this run plays through it.
  const sound = {
    setup: null, context: null, node: null, worklet: null, silent_samples: 0, active: false, resuming: null,
  };

  function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }
  // One turn of the event loop, without the clamping of nested timers.
  function nextTask() {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
  }
  function shown() { return new Promise((resolve) => shown_waiters.push(resolve)); }

  // Holds the run's clock while the sound is being started or resumed (at
  // most kSoundStartMs), so that the next tone is not late against its
  // picture; true when it held.
  async function HoldForSound() {
    let held = false;
    // The sound's first start waits for the run's first picture.
    if (waits >= 2 && sound_starting !== null) {
      await sound_starting;
      sound_starting = null;
      held = true;
    }
    if (sound.resuming !== null) {
      await Promise.race([sound.resuming, sleep(kSoundStartMs)]);
      sound.resuming = null;
      held = true;
    }
    return held;
  }

  // Whether the frame due at due_ms runs now, in the turn that is running:
  // it is due (within the turn's slack), the turn has time left, and
  // nothing holds the clock. Otherwise the run waits (waitUntil).
  function frameNow(due_ms, emulated_ms) {
    if (document.hidden || sound_starting !== null || sound.resuming !== null) return C.waitYield;
    const now_ms = performance.now();
    if (due_ms > now_ms + turn_slack_ms || now_ms - turn_started_ms > kTurnBudgetMs) return C.waitYield;
    ++waits;
    return FrameRuns(emulated_ms, 0);
  }

  function FrameRuns(emulated_ms, flags) {
    status.emulatedMs = emulated_ms;
    if (Module.quorlPage.frameRan) Module.quorlPage.frameRan(emulated_ms);
    return flags | (end_asked ? C.waitEndAsked : 0);
  }

  // Waits for the run's next wake-up: the next animation frame while
  // pictures move and the frame is due within two of them, else a timer at
  // the frame's instant. Either can be cut short by WakeRun.
  function Sleep(due_ms, now_ms) {
    return new Promise((resolve) => {
      if (view_moving && !animation_frames_stalled && due_ms - now_ms < 2 * animation_frame_ms) {
        wake_run = () => { wake_run = null; resolve(true); };
        AskAnimationFrame();
        return;
      }
      const timer = setTimeout(() => { wake_run = null; resolve(false); }, due_ms - now_ms);
      wake_run = () => { wake_run = null; clearTimeout(timer); resolve(false); };
    });
  }
  function WakeRun() { if (wake_run !== null) wake_run(); }

  async function waitUntil(due_ms, emulated_ms) {
    // What the frames of this turn made goes to the canvas before the wait.
    DrawView();
    let flags = 0;
    ++waits;
    if (await HoldForSound()) flags |= C.waitWasPaused;
    let turned = false;
    while ((flags & C.waitWasPaused) === 0) {
      if (document.hidden) {
        flags |= C.waitWasPaused;
        await shown();
        await HoldForSound();
        break;
      }
      const now_ms = performance.now();
      if (due_ms <= now_ms + turn_slack_ms) {
        if (turned) break;
        // Due already, but the turn has run its time: the event loop first.
        await nextTask();
        turned = true;
        turn_slack_ms = 0;
        continue;
      }
      const by_animation_frame = await Sleep(due_ms, now_ms);
      turn_slack_ms = by_animation_frame ? Math.min(animation_frame_ms / 2, 8) : kTimerSlackMs;
      turned = true;
    }
    view_moving = false;
    turn_started_ms = performance.now();
    return FrameRuns(emulated_ms, flags);
  }

  // The frame's samples. While the speaker stays silent the chain is
  // suspended and nothing is sent; the first sound wakes it.
  function Sound(pointer, count) {
    if (sound.worklet === null || document.hidden || muted) return;
    const samples = HEAP16.subarray(pointer >> 1, (pointer >> 1) + count);
    let silent = true;
    for (let i = 0; i < count && silent; ++i) silent = samples[i] === 0;
    if (silent) {
      sound.silent_samples += count;
      if (!sound.active) return;
      if (sound.silent_samples >= (kIdleAfterMs * C.sampleRateHz) / 1000) {
        sound.active = false;
        sound.worklet.port.postMessage('reset');
        sound.context.suspend();
        return;
      }
    } else {
      sound.silent_samples = 0;
      if (!sound.active) Wake();
    }
    const block = samples.slice();
    sound.worklet.port.postMessage(block, [block.buffer]);
  }

  // Resumes the suspended chain; the run's clock waits for it (HoldForSound).
  function Resume() {
    sound.resuming = sound.context.resume().catch(() => {});
  }

  function Wake() {
    sound.active = true;
    Resume();
  }

  // The view changed: it is drawn when the run next waits, or at the next
  // animation frame, whichever comes first.
  function Redraw() {
    view_dirty = true;
    view_moving = true;
    AskAnimationFrame();
  }

  function AskAnimationFrame() {
    if (!draw_asked) {
      draw_asked = true;
      animation_frame_asked_ms = performance.now();
      requestAnimationFrame(OnAnimationFrame);
    }
  }

  function CheckAnimationFrames() {
    if (!draw_asked || document.hidden || performance.now() - animation_frame_asked_ms < kStalledAfterMs) return;
    animation_frames_stalled = true;
    WakeRun();
  }

  // frameRan, when set, hears each frame's emulated instant as it runs
  // (the bench's tap of the sound times the tones by it).
  Module.quorlPage = {
    frameNow, waitUntil, sound: Sound, viewChanged: Redraw, endAsked: () => end_asked, frameRan: null,
  };

  // Starts the sound chain; resolves true once it runs, false when muted.
  // attempt.given_up, set when it came too late, leaves the chain unused.
  async function StartSound(attempt) {
    if (Module._quorl_muted()) return false;
    // Made once, on the first run's click; a later run waits for the same.
    if (sound.setup === null) {
      sound.context = new AudioContext({ sampleRate: C.sampleRateHz, latencyHint: 'interactive' });
      sound.context.onstatechange = () => { status.audioState = sound.context.state; };
      const frame_samples = Math.round((C.sampleRateHz * C.frameRateDen) / C.frameRateNum);
      const margin_samples = Math.round((kMarginMs * C.sampleRateHz) / 1000);
      sound.setup = QuorlSpeakerNode(sound.context, margin_samples, frame_samples).then((node) => {
        node.port.onmessage = (event) => { status.audioPeak = Math.max(status.audioPeak, event.data); };
        sound.node = node;
      });
    }
    await sound.setup;
    sound.node.port.postMessage('reset');
    await sound.context.resume();
    status.audioState = sound.context.state;
    if (attempt.given_up) {
      sound.context.suspend();
      return false;
    }
    sound.worklet = sound.node;
    sound.active = true;
    sound.silent_samples = 0;
    return true;
  }

  // The sound, within kSoundStartMs: a device that never opens, or a
  // browser whose promise never settles, leaves the run silent, never waiting.
  async function StartSoundInTime() {
    sound.worklet = null;
    sound.active = false;
    const attempt = { given_up: false };
    let timer = null;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve('late'), kSoundStartMs); });
    let outcome = null;
    try {
      outcome = await Promise.race([StartSound(attempt), late]);
    } catch (error) {
      outcome = error;
    }
    clearTimeout(timer);
    if (outcome === true || outcome === false) return;
    attempt.given_up = true;
    const why = outcome === 'late' ? `the sound did not start within ${kSoundStartMs / 1000} s`
                                   : String((outcome && outcome.message) || outcome);
    status.audioState = 'silent';
    message.textContent = 'playing silently: ' + why;
    console.warn('quorl: playing silently: ' + why);
  }

  // The largest whole multiple of the monitor's 4:3 picture in device
  // pixels that fits, else the largest 4:3 rectangle, centred on whole
  // device pixels (a picture between pixels is dearer to composite).
  function Fit() {
    const ratio = window.devicePixelRatio || 1;
    const unit_w = C.width;
    const unit_h = (unit_w * 3) / 4;
    const area_w = Math.floor(stage.clientWidth * ratio);
    const area_h = Math.floor(stage.clientHeight * ratio);
    const factor = Math.min(Math.floor(area_w / unit_w), Math.floor(area_h / unit_h));
    let w = unit_w * factor;
    let h = unit_h * factor;
    if (factor < 1) {
      w = Math.min(area_w, Math.floor((area_h * 4) / 3));
      h = Math.floor((w * 3) / 4);
    }
    return { x: Math.floor((area_w - w) / 2) / ratio, y: Math.floor((area_h - h) / 2) / ratio, w: w / ratio, h: h / ratio };
  }

  function Layout() {
    if (C === null) return;
    const fit = Fit();
    Object.assign(canvas.style, { left: fit.x + 'px', top: fit.y + 'px', width: fit.w + 'px', height: fit.h + 'px' });
    panel.style.transform = 'none';
    const scale_x = fit.w / panel.offsetWidth;
    const scale_y = fit.h / panel.offsetHeight;
    Object.assign(panel.style, { left: fit.x + 'px', top: fit.y + 'px' });
    panel.style.transform = 'scale(' + scale_x + ',' + scale_y + ')';
  }

  function Css(colours, n) {
    return 'rgb(' + colours[4 * n] + ',' + colours[4 * n + 1] + ',' + colours[4 * n + 2] + ')';
  }

  // The text screen as runs of cells of one attribute; bit 7 blinks.
  function DrawText() {
    const columns = C.textColumns;
    const cells = HEAPU8.subarray(Module._quorl_view_text(), Module._quorl_view_text() + columns * C.textRows * 2);
    const colours = HEAPU8.subarray(Module._quorl_view_text_colours(), Module._quorl_view_text_colours() + 64);
    panel.textContent = '';
    for (let row = 0; row < C.textRows; ++row) {
      let column = 0;
      while (column < columns) {
        const attribute = cells[2 * (row * columns + column) + 1];
        let text = '';
        while (column < columns && cells[2 * (row * columns + column) + 1] === attribute) {
          const code = cells[2 * (row * columns + column)];
          text += code > 32 && code < 127 ? String.fromCharCode(code) : ' ';
          ++column;
        }
        const span = document.createElement('span');
        span.textContent = text;
        span.style.color = Css(colours, attribute & 0x0f);
        span.style.backgroundColor = Css(colours, (attribute >> 4) & 0x07);
        if (attribute & 0x80) span.className = 'blink';
        panel.appendChild(span);
      }
      if (row + 1 < C.textRows) panel.appendChild(document.createTextNode('\n'));
    }
  }

  function DrawView() {
    if (!view_dirty) return;
    view_dirty = false;
    const graphics = Module._quorl_view_graphics() === 1;
    if (graphics) {
      if (image === null || image.data.buffer !== HEAPU8.buffer) {
        const rgba = new Uint8ClampedArray(HEAPU8.buffer, Module._quorl_view_rgba(), C.width * C.height * 4);
        image = new ImageData(rgba, C.width, C.height);
      }
      context2d.putImageData(image, 0, 0);
    } else {
      DrawText();
    }
    // Written only when it changes: each write has the page's style worked out anew.
    if (canvas.hidden !== !graphics) canvas.hidden = !graphics;
    if (panel.hidden !== graphics) panel.hidden = graphics;
    if (!graphics) Layout();
    if (run_started) {
      ++status.framesDrawn;
      if (status.firstPictureMs === null) status.firstPictureMs = performance.now() - status.startMs;
    }
  }

  // Asked for only when the view has changed: a held picture costs no
  // frames. It draws what waits, then wakes the run, whose frames of this
  // turn run in the same task and are drawn when it waits again.
  function OnAnimationFrame(at_ms) {
    draw_asked = false;
    animation_frames_stalled = false;
    // The display's period, from frames asked back to back (a longer gap
    // skipped some).
    const gap_ms = last_animation_frame_ms === null ? 0 : at_ms - last_animation_frame_ms;
    if (gap_ms > 0 && gap_ms < 1.5 * animation_frame_ms) animation_frame_ms += (gap_ms - animation_frame_ms) / 8;
    last_animation_frame_ms = at_ms;
    DrawView();
    WakeRun();
  }

  function SavePicture() {
    if (canvas.hidden || status.runs === 0) {
      message.textContent = 'no picture to save in text mode';
      return;
    }
    // As the window's F12 saves it: 1600 x 1200 square pixels, each of the
    // screen's a block of 5 x 6.
    const picture = document.createElement('canvas');
    picture.width = 5 * canvas.width;
    picture.height = 6 * canvas.height;
    const enlarge = picture.getContext('2d');
    enlarge.imageSmoothingEnabled = false;
    enlarge.drawImage(canvas, 0, 0, picture.width, picture.height);
    picture.toBlob((blob) => {
      const link = document.createElement('a');
      link.download = 'quorl-' + String(++saved).padStart(4, '0') + '.png';
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      message.textContent = 'saved ' + link.download;
    }, 'image/png');
  }

  // Esc: the rest of the run goes by unseen, to the demo's own farewell;
  // a paused run hears it at once.
  function EndAsked() {
    end_asked = true;
    Module.quorlPage.wake();
  }

  // m: the sound goes quiet and comes back; the run plays on.
  function ToggleMute() {
    muted = !muted;
    message.textContent = muted ? 'muted' : '';
    if (sound.worklet !== null) sound.worklet.port.postMessage('reset');
  }

  function ToggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => { message.textContent = 'fullscreen is not allowed here'; });
  }

  function ShowOverlay(text) {
    overlay.textContent = text;
    overlay.hidden = false;
  }

  // A click, tap or key: starts the run when the page is ready or the last
  // run has ended; while the page is still loading it is kept for then.
  function Start(event) {
    const at_ms = event && event.timeStamp ? event.timeStamp : performance.now();
    if (status.state === 'loading') {
      if (pending_click === null) pending_click = at_ms;
      return;
    }
    if (status.state === 'ready' || status.state === 'ended') Run(at_ms);
  }

  async function Run(click_ms) {
    run_started = true;
    end_asked = false;
    Object.assign(status, {
      state: 'starting', clickMs: click_ms, startMs: performance.now(), firstPictureMs: null, exitCode: null,
      framesDrawn: 0, emulatedMs: 0,
    });
    ++status.runs;
    overlay.hidden = true;
    message.textContent = '';
    waits = 0;
    sound_starting = StartSoundInTime();
    status.state = 'playing';
    const running = Module.ccall('quorl_run', 'number', [], [], { async: true });
    Module.quorlControls.runStarted();
    stall_check = setInterval(CheckAnimationFrames, kStallCheckMs);
    const exit_code = await running;
    clearInterval(stall_check);
    Module.quorlControls.runEnded();
    Redraw();
    status.exitCode = exit_code;
    status.state = 'ended';
    run_started = false;
    ShowOverlay('play again');
    if (sound.worklet !== null) {
      setTimeout(() => {
        if (status.state !== 'ended' || sound.worklet === null) return;
        sound.active = false;
        sound.worklet.port.postMessage('reset');
        sound.context.suspend();
      }, 500);
    }
  }

  // Keys that the browser keeps: its function keys (F12 opens its tools),
  // Tab, and the modifiers alone.
  function BrowsersKey(event) {
    return /^F\d+$/.test(event.key) || ['Tab', 'Shift', 'Control', 'Alt', 'Meta'].includes(event.key);
  }

  function OnKey(event) {
    if (event.altKey && event.key === 'Enter' && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      ToggleFullscreen();
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey || BrowsersKey(event)) return;
    if (!run_started) {
      // After the farewell only Enter and Space play again: the Esc that ended
      // the run, pressed once more, must not start a new one.
      if (status.state === 'ended' && event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      Start(event);
      return;
    }
    if (Module.quorlControls.key(event)) return;
    if (event.key === 'f' || event.key === 'F') ToggleFullscreen();
    else if (event.key === 's' || event.key === 'S') SavePicture();
    else if (event.key === 'm' || event.key === 'M') ToggleMute();
    else if (event.key === 'Escape' || event.key === 'q') EndAsked();
  }

  // A hidden tab holds the clock and the sound; coming back, the queued
  // sound is dropped and the frame being waited for is due at once.
  document.addEventListener('visibilitychange', () => {
    if (sound.context !== null && document.hidden && sound.active) sound.context.suspend();
    // A hidden tab has no animation frames: the run's wait sees it hidden.
    if (document.hidden) {
      WakeRun();
      return;
    }
    if (sound.worklet !== null) sound.worklet.port.postMessage('reset');
    if (sound.context !== null && sound.active) Resume();
    shown_waiters.splice(0).forEach((resolve) => resolve());
  });
  document.addEventListener('keydown', OnKey);
  stage.addEventListener('click', Start);
  stage.addEventListener('dblclick', ToggleFullscreen);
  document.getElementById('fullscreen').addEventListener('click', ToggleFullscreen);
  document.getElementById('save').addEventListener('click', SavePicture);
  document.getElementById('end').addEventListener('click', EndAsked);
  // A button clicked keeps no focus, so Space and Enter never press it again.
  document.querySelectorAll('#bar button').forEach((button) => {
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => button.blur());
  });
  window.addEventListener('resize', Layout);
  document.addEventListener('fullscreenchange', Layout);

  // The URL's parameters: quorl's own go to the options, by their exact
  // names, as the program's command line takes them; the others (a shared
  // link's tracking parameters) are ignored with one console line. The
  // value goes with its length, so a NUL in it is seen, not a cut.
  function SetOptions() {
    const ignored = [];
    let error = null;
    new URLSearchParams(window.location.search).forEach((value, name) => {
      if (error) return;
      const line = Module.ccall('quorl_set_option', 'number', ['string', 'number', 'string', 'number'],
                                [name, lengthBytesUTF8(name), value, value === '' ? -1 : lengthBytesUTF8(value)]);
      if (line === 0) return;
      const text = UTF8ToString(line);
      if (text === '') ignored.push(name);
      else error = text;
    });
    if (ignored.length > 0) {
      status.ignoredParameters = ignored;
      console.warn("quorl: ignored URL parameters that are not quorl's: " +
                   ignored.map((name) => JSON.stringify(name)).join(', '));
    }
    return error;
  }

  async function Prepare() {
    Module._quorl_publish_constants();
    C = Module.quorlConstants;
    canvas.width = C.width;
    canvas.height = C.height;
    Layout();
    const error = SetOptions();
    if (error) {
      ShowOverlay(error);
      status.state = 'error';
      return;
    }
    FS.mkdir('/dos');
    try {
      const response = await fetch('BIOSTEXT.DAT');
      if (response.ok) FS.writeFile('/dos/BIOSTEXT.DAT', new Uint8Array(await response.arrayBuffer()));
    } catch (error) {
      // Without the font the demo says "File not found", as it would on the PC.
    }
    Module._quorl_take_still();
    Redraw();
    status.state = 'ready';
    if (pending_click !== null) {
      Run(pending_click);
    } else {
      ShowOverlay('click or press a key to start');
    }
  }

  // Offline after the first visit, and installable: the service worker keeps
  // the page's files (where the browser allows one: https or localhost).
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('service-worker.js').catch((error) => {
      console.warn('quorl: the page will not play offline: ' + error.message);
    });
  }
  Module.onRuntimeInitialized = Prepare;
})();
