// The page's controls over a playing run: play and pause, a scrub bar with
// the timeline's marks that seeks while it is dragged, the time and the
// scene, a link to the moment on show, and the player's keys. Built into
// quorl.js after page.js, whose Module.quorlPage it completes.

(function () {
  const play = document.getElementById('play');
  const scrub = document.getElementById('scrub');
  const done = scrub.querySelector('.done');
  const thumb = scrub.querySelector('.thumb');
  const time = document.getElementById('time');
  const link = document.getElementById('link');
  const message = document.getElementById('message');

  // While a run plays, the bar is brought up to date this often; a paused
  // or ended run asks for nothing.
  const kRefreshMs = 1000;
  const kStepSeconds = 5;

  let refresh = null;
  let marks_key = '';
  let dragging = false;
  let paused = false;
  // The run has reached its pause and waits in it (WhilePaused).
  let held = false;
  // Steps pressed after a pause was asked but before it took hold: each is
  // taken once the run waits in the pause, so that none is lost.
  const steps_waiting = [];
  const pause_waiters = [];

  function Clock(ms) {
    const tenths = Math.max(0, Math.floor(ms / 100));
    const seconds = Math.floor(tenths / 10);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }

  // What the run's timeline says, or null when no run plays.
  function State() {
    if (!Module._quorl_state || Module._quorl_state() !== 1) return null;
    const marks = [];
    for (let i = 0; i < Module._quorl_state_marks(); ++i) {
      marks.push({ ms: Module._quorl_state_mark_ms(i), name: UTF8ToString(Module._quorl_state_mark_name(i)) });
    }
    return {
      now: Module._quorl_state_now_ms(), length: Module._quorl_state_length_ms(),
      paused: Module._quorl_state_paused() === 1, pass: Module._quorl_state_pass(),
      scene: UTF8ToString(Module._quorl_state_scene()), marks,
    };
  }

  // Only what changed is written: each change repaints the bar.
  const shown = new Map();
  function Put(key, value, write) {
    if (shown.get(key) === value) return;
    shown.set(key, value);
    write(value);
  }

  function Show(state) {
    if (state === null) return;
    const fraction = state.length > 0 ? Math.min(1, state.now / state.length) : 0;
    if (!dragging) {
      const at = (Math.round(1000 * fraction) / 10) + '%';
      Put('at', at, (value) => { done.style.width = value; thumb.style.left = value; });
    }
    Put('time', Clock(state.now) + ' / ' + Clock(state.length) + ' \u00b7 ' + state.scene +
                (state.pass > 1 ? ' (pass ' + state.pass + ')' : ''), (value) => { time.textContent = value; });
    Put('max', String(Math.round(state.length)), (value) => scrub.setAttribute('aria-valuemax', value));
    Put('now', String(Math.round(state.now / 1000)), () => scrub.setAttribute('aria-valuenow', String(Math.round(state.now))));
    Put('play', state.paused ? 'Play' : 'Pause', (value) => { play.textContent = value; });
    const key = state.marks.map((m) => m.name + m.ms.toFixed(0)).join() + state.length;
    if (key === marks_key) return;
    marks_key = key;
    scrub.querySelectorAll('.mark').forEach((mark) => mark.remove());
    for (const mark of state.marks) {
      const tick = document.createElement('div');
      tick.className = 'mark';
      tick.title = mark.name + ' ' + Clock(mark.ms);
      tick.style.left = (100 * Math.min(1, mark.ms / state.length)) + '%';
      scrub.insertBefore(tick, thumb);
    }
  }

  function Update() { Show(State()); }

  // The run's own wait while paused: a tenth of a second, or less when the
  // viewer acts.
  function WhilePaused() {
    held = true;
    if (steps_waiting.length > 0) setTimeout(() => StepBy(steps_waiting.shift()), 0);
    return new Promise((resolve) => {
      const flags = () => (Module.quorlPage.endAsked() ? Module.quorlConstants.waitEndAsked : 0);
      const timer = setTimeout(() => resolve(flags()), 100);
      pause_waiters.push(() => { clearTimeout(timer); resolve(flags()); });
    });
  }
  function Wake() { pause_waiters.splice(0).forEach((resolve) => resolve()); }

  function Act(action) {
    if (Module._quorl_state() !== 1) return;
    action();
    Wake();
    setTimeout(Update, 0);
  }

  function TogglePause() { Act(() => Module._quorl_set_paused(paused ? 0 : 1)); }

  // A step leaves the pause for a frame (or a seek), after which the run
  // pauses again.
  function StepBy(frames) {
    if (paused && !held) {
      steps_waiting.push(frames);
      return;
    }
    held = false;
    Act(() => Module._quorl_step(frames));
  }

  function SeekToFraction(clientX) {
    const box = scrub.getBoundingClientRect();
    const fraction = Math.min(1, Math.max(0, (clientX - box.left) / box.width));
    const state = State();
    if (state === null) return;
    done.style.width = (100 * fraction) + '%';
    thumb.style.left = (100 * fraction) + '%';
    Act(() => Module._quorl_seek_ms(fraction * state.length));
  }

  function CopyLink() {
    const state = State();
    const url = new URL(window.location.href);
    url.searchParams.delete('seek');
    url.searchParams.delete('t');
    if (state !== null) url.searchParams.set('t', Clock(state.now));
    const text = url.toString();
    const said = () => { message.textContent = 'link copied: ' + text; };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(said, () => { message.textContent = text; });
    } else {
      message.textContent = text;
    }
  }

  const kHelp = 'Space pause \u00b7 . , one frame \u00b7 \u2190 \u2192 5 s \u00b7 PgUp PgDn marks \u00b7 Home start \u00b7 ' +
                'f fullscreen \u00b7 s save \u00b7 m mute \u00b7 o bar \u00b7 Esc the farewell';

  // The player's keys while a run plays; true when the key was one of them.
  function Key(event) {
    const keys = {
      ' ': TogglePause,
      '.': () => StepBy(1),
      ',': () => StepBy(-1),
      'ArrowRight': () => Act(() => Module._quorl_seek_by(kStepSeconds)),
      'ArrowLeft': () => Act(() => Module._quorl_seek_by(-kStepSeconds)),
      'PageDown': () => Act(() => Module._quorl_seek_mark(1)),
      'PageUp': () => Act(() => Module._quorl_seek_mark(-1)),
      'Home': () => Act(() => Module._quorl_seek_pass_start()),
      'o': () => { document.getElementById('bar').classList.toggle('hidden-bar'); },
      '?': () => { message.textContent = kHelp; },
    };
    const action = keys[event.key];
    if (!action) return false;
    event.preventDefault();
    action();
    return true;
  }

  // The page tells the controls when a run starts, pauses and ends.
  function Paused(now_paused) {
    paused = now_paused === 1;
    held = false;
    if (!paused) steps_waiting.length = 0;
    Update();
  }
  function RunStarted() {
    play.disabled = false;
    marks_key = '';
    if (refresh === null) refresh = setInterval(() => { if (!paused) Update(); }, kRefreshMs);
    Update();
  }
  function RunEnded() {
    play.disabled = true;
    paused = false;
    steps_waiting.length = 0;
    if (refresh !== null) clearInterval(refresh);
    refresh = null;
    Wake();
  }

  Object.assign(Module.quorlPage, { whilePaused: WhilePaused, paused: Paused, wake: Wake });
  Module.quorlControls = { key: Key, runStarted: RunStarted, runEnded: RunEnded, update: Update };

  play.addEventListener('click', TogglePause);
  link.addEventListener('click', CopyLink);
  scrub.addEventListener('pointerdown', (event) => {
    if (State() === null) return;
    dragging = true;
    scrub.setPointerCapture(event.pointerId);
    SeekToFraction(event.clientX);
  });
  scrub.addEventListener('pointermove', (event) => { if (dragging) SeekToFraction(event.clientX); });
  const release = () => { dragging = false; Update(); };
  scrub.addEventListener('pointerup', release);
  scrub.addEventListener('pointercancel', release);
  // A button clicked keeps no focus, so Space and Enter never press it again.
  [play, link].forEach((button) => {
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => button.blur());
  });
})();
