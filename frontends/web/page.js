// The page around the WebAssembly core: options from the URL, the still of
// the title, the start on the first click or key, the canvas and the text
// panel, the speaker through an audio worklet, and the page's own keys.
// Built into quorl.js after the core's loader, so Module is the core.

(function () {
  const kWasPaused = 1;
  const kEndAsked = 2;
  const kSampleRateHz = 48000;
  // What the worklet keeps queued before a frame's samples arrive: enough to
  // ride out a late frame on a busy page.
  const kMarginSamples = 1440;
  const kFrameSamples = 685;
  const kTextColumns = 80;
  const kTextRows = 25;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('picture');
  const panel = document.getElementById('panel');
  const overlay = document.getElementById('overlay');
  const message = document.getElementById('message');
  const context2d = canvas.getContext('2d');

  // What the page is doing, for the people and the tests that watch it.
  const status = (window.quorl = {
    state: 'loading', clickMs: null, firstPictureMs: null, exitCode: null,
    audioState: 'none', audioPeak: 0, framesDrawn: 0, emulatedMs: 0,
  });
  let view_dirty = false;
  let run_started = false;
  let end_asked = false;
  let audio = null;
  let worklet = null;
  let saved = 0;
  const shown_waiters = [];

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

  async function waitUntil(due_ms, emulated_ms) {
    let flags = 0;
    await nextTask();
    for (;;) {
      if (document.hidden) {
        flags |= kWasPaused;
        await shown();
        break;
      }
      const left_ms = due_ms - performance.now();
      if (left_ms <= 0) break;
      await sleep(left_ms);
    }
    status.emulatedMs = emulated_ms;
    return flags | (end_asked ? kEndAsked : 0);
  }

  function sound(pointer, count) {
    if (worklet === null || document.hidden) return;
    const block = HEAP16.slice(pointer >> 1, (pointer >> 1) + count);
    worklet.port.postMessage(block, [block.buffer]);
  }

  Module.quorlPage = { waitUntil, sound, viewChanged: () => { view_dirty = true; } };

  async function StartAudio() {
    if (Module._quorl_muted()) return;
    audio = new AudioContext({ sampleRate: kSampleRateHz, latencyHint: 'interactive' });
    worklet = await QuorlSpeakerNode(audio, kMarginSamples, kFrameSamples);
    worklet.port.onmessage = (event) => { status.audioPeak = Math.max(status.audioPeak, event.data); };
    await audio.resume();
    status.audioState = audio.state;
    audio.onstatechange = () => { status.audioState = audio.state; };
  }

  // The largest whole multiple of 320 x 240 device pixels that fits, else
  // the largest 4:3 rectangle, centred.
  function Fit() {
    const ratio = window.devicePixelRatio || 1;
    const area_w = Math.floor(stage.clientWidth * ratio);
    const area_h = Math.floor(stage.clientHeight * ratio);
    const factor = Math.min(Math.floor(area_w / 320), Math.floor(area_h / 240));
    let w = 320 * factor;
    let h = 240 * factor;
    if (factor < 1) {
      w = Math.min(area_w, Math.floor((area_h * 4) / 3));
      h = Math.floor((w * 3) / 4);
    }
    return { x: (area_w - w) / 2 / ratio, y: (area_h - h) / 2 / ratio, w: w / ratio, h: h / ratio };
  }

  function Layout() {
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
    const cells = HEAPU8.subarray(Module._quorl_view_text(), Module._quorl_view_text() + kTextColumns * kTextRows * 2);
    const colours = HEAPU8.subarray(Module._quorl_view_text_colours(), Module._quorl_view_text_colours() + 64);
    panel.textContent = '';
    for (let row = 0; row < kTextRows; ++row) {
      let column = 0;
      while (column < kTextColumns) {
        const attribute = cells[2 * (row * kTextColumns + column) + 1];
        let text = '';
        while (column < kTextColumns && cells[2 * (row * kTextColumns + column) + 1] === attribute) {
          const code = cells[2 * (row * kTextColumns + column)];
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
      if (row + 1 < kTextRows) panel.appendChild(document.createTextNode('\n'));
    }
  }

  function DrawView() {
    if (view_dirty) {
      view_dirty = false;
      const graphics = Module._quorl_view_graphics() === 1;
      if (graphics) {
        const rgba = new Uint8ClampedArray(HEAPU8.buffer, Module._quorl_view_rgba(), 320 * 200 * 4);
        context2d.putImageData(new ImageData(rgba, 320, 200), 0, 0);
      } else {
        DrawText();
      }
      canvas.hidden = !graphics;
      panel.hidden = graphics;
      if (!graphics) Layout();
      if (run_started) {
        ++status.framesDrawn;
        if (status.firstPictureMs === null) status.firstPictureMs = performance.now() - status.clickMs;
      }
    }
  }

  function Draw() {
    DrawView();
    requestAnimationFrame(Draw);
  }

  function SavePicture() {
    if (canvas.hidden || !run_started) {
      message.textContent = 'no picture to save in text mode';
      return;
    }
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.download = 'quorl-' + String(++saved).padStart(4, '0') + '.png';
      link.href = URL.createObjectURL(blob);
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      message.textContent = 'saved ' + link.download;
    }, 'image/png');
  }

  function ToggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(() => { message.textContent = 'fullscreen is not allowed here'; });
  }

  async function Start(event) {
    if (run_started || status.state !== 'ready') return;
    status.clickMs = event.timeStamp || performance.now();
    run_started = true;
    overlay.hidden = true;
    status.state = 'starting';
    try {
      await StartAudio();
    } catch (error) {
      message.textContent = 'playing silently: ' + error.message;
      worklet = null;
    }
    status.state = 'playing';
    const exit_code = await Module.ccall('quorl_run', 'number', [], [], { async: true });
    view_dirty = true;
    DrawView();
    status.exitCode = exit_code;
    status.state = 'ended';
    if (audio !== null) setTimeout(() => audio.close(), 500);
  }

  function OnKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || ['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return;
    if (!run_started) {
      if (event.key === 'F12') event.preventDefault();
      Start(event);
      return;
    }
    if (event.key === 'f' || event.key === 'F') ToggleFullscreen();
    else if (event.key === 'F12') {
      event.preventDefault();
      SavePicture();
    } else if (event.key === 'Escape') end_asked = true;
  }

  // A hidden tab holds the clock and the sound; coming back, the queued
  // sound is dropped and the frame being waited for is due at once.
  document.addEventListener('visibilitychange', () => {
    if (audio !== null && document.hidden) audio.suspend();
    if (document.hidden) return;
    if (worklet !== null) worklet.port.postMessage('reset');
    if (audio !== null) audio.resume();
    shown_waiters.splice(0).forEach((resolve) => resolve());
  });
  document.addEventListener('keydown', OnKey);
  stage.addEventListener('click', Start);
  stage.addEventListener('dblclick', ToggleFullscreen);
  document.getElementById('fullscreen').addEventListener('click', ToggleFullscreen);
  document.getElementById('save').addEventListener('click', SavePicture);
  document.getElementById('end').addEventListener('click', () => { end_asked = true; });
  window.addEventListener('resize', Layout);
  document.addEventListener('fullscreenchange', Layout);

  function SetOptions() {
    let error = null;
    new URLSearchParams(window.location.search).forEach((value, name) => {
      error = error || Module.ccall('quorl_set_option', 'string', ['string', 'string', 'number'],
                                    [name, value, value === '' ? 0 : 1]);
    });
    return error;
  }

  async function Prepare() {
    const error = SetOptions();
    if (error) {
      overlay.textContent = error;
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
    view_dirty = true;
    overlay.textContent = 'click or press a key to start';
    status.state = 'ready';
  }

  Layout();
  requestAnimationFrame(Draw);
  Module.onRuntimeInitialized = Prepare;
})();
