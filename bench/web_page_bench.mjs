// The page's figures, each beside its target, in one run: the gzip size of
// what a browser downloads; the first picture after the click in headless
// Chromium and Firefox ESR; the host CPU of all of Chromium's processes
// while the title holds and while the greetings play, the greetings in
// windows taken in turn with those of a baseline page that only puts a
// 320 x 200 picture through a palette each frame, and beside the native
// window under Xvfb; and the jingle as an in-page tap hears it, tone by tone.
//
// node bench/web_page_bench.mjs [build-web [build/quorl]]

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { Serve } from '../frontends/web/serve.mjs';

const require = createRequire(new URL('../frontends/web/package.json', import.meta.url));
const web_dir = path.resolve(process.argv[2] || 'build-web');
const native = path.resolve(process.argv[3] || 'build/quorl');
const kChromium = '/usr/bin/chromium';
const kFirefox = '/usr/bin/firefox-esr';
const kStarts = 5;
const kProfileMs = 3000;
const kCpuWindowMs = 6000;
// The greetings against the baseline: this many pairs of windows, page and
// baseline taken in turn (the order swapped each pair, so that a machine
// whose load drifts weighs on both alike); the figure is the median of the
// pairs' ratios.
const kPairs = 7;
const kPairWindowMs = 4000;
const figures = [];
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorl-web-bench-'));

function Report(name, measured, unit, target) {
  figures.push({ name, measured, unit, target, met: target === null || measured <= target });
}
function Note(name, why) { figures.push({ name, why }); }
function Sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

function GzipBytes() {
  let total = 0;
  for (const name of ['index.html', 'quorl.js', 'quorl.wasm', 'BIOSTEXT.DAT', 'manifest.webmanifest', 'service-worker.js',
                      'icon-192.png', 'icon-512.png']) {
    total += gzipSync(fs.readFileSync(path.join(web_dir, name)), { level: 9 }).length;
  }
  return total;
}

// The time on a processor of each thread of a process and of each of its
// descendants, in nanoseconds, by thread: the scheduler's own count, exact
// where the clock-tick times of /proc/PID/stat would round a few seconds'
// window of a few per cent of a core by a tenth of itself.
function TreeCpuNs(root_pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let text = '';
    try {
      text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const parent = Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const tree = new Map();
  const pending = [root_pid];
  while (pending.length > 0) {
    const pid = pending.pop();
    let threads = [];
    try {
      threads = fs.readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const thread of threads) {
      try {
        tree.set(`${pid}/${thread}`, Number(fs.readFileSync(`/proc/${pid}/task/${thread}/schedstat`, 'utf8').split(' ')[0]));
      } catch {
        // The thread ended meanwhile.
      }
    }
    pending.push(...(children.get(pid) || []));
  }
  return tree;
}

// The share of one core that the process tree uses over the next `ms`: a
// thread that ends meanwhile counts for nothing, one that starts for all
// it used.
async function TreeShare(pid, ms) {
  const before = TreeCpuNs(pid);
  const wall_before = performance.now();
  await Sleep(ms);
  const after = TreeCpuNs(pid);
  let used_ns = 0;
  for (const [thread, used] of after) used_ns += used - (before.get(thread) || 0);
  return used_ns / 1e6 / (performance.now() - wall_before);
}

// The share of the sampled time in which the page's main thread ran
// anything: its script, the WebAssembly, layout, drawing calls.
function MainThreadBusy(profile) {
  const idle = new Set(profile.nodes.filter((n) => n.callFrame.functionName === '(idle)').map((n) => n.id));
  let busy_us = 0;
  let total_us = 0;
  profile.samples.forEach((id, i) => {
    total_us += profile.timeDeltas[i] || 0;
    if (!idle.has(id)) busy_us += profile.timeDeltas[i] || 0;
  });
  return total_us > 0 ? busy_us / total_us : 0;
}

// The baseline: a 320 x 200 picture of palette indices through a palette
// that turns, drawn each frame at the page's size, and nothing else.
const kBaselinePage = `<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: absolute; left: 0; top: 20px; width: 1280px; height: 960px; image-rendering: pixelated; }
</style></head><body><canvas width="320" height="200"></canvas><script>
const context = document.querySelector('canvas').getContext('2d');
const indices = new Uint8Array(320 * 200).map((_, i) => (i % 320) ^ (i / 320));
const image = new ImageData(320, 200);
const palette = new Uint32Array(256);
const pixels = new Uint32Array(image.data.buffer);
let turn = 0;
function Frame() {
  ++turn;
  for (let i = 0; i < 256; ++i) palette[i] = 0xff000000 | (((i + turn) & 255) << 16) | ((i * 3) & 255) << 8 | (i & 255);
  for (let i = 0; i < indices.length; ++i) pixels[i] = palette[indices[i]];
  context.putImageData(image, 0, 0);
  requestAnimationFrame(Frame);
}
requestAnimationFrame(Frame);
</script></body></html>`;

async function Open(browser, port, query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(`http://127.0.0.1:${port}/${query}`);
  await page.waitForFunction(() => window.quorl && window.quorl.state === 'ready', { timeout: 20000 });
  return page;
}

async function FirstPictures(browser, port) {
  const starts = [];
  for (let i = 0; i < kStarts; ++i) {
    const page = await Open(browser, port, '');
    await page.mouse.click(640, 400);
    await page.waitForFunction(() => window.quorl.firstPictureMs !== null, { timeout: 20000 });
    starts.push(await page.evaluate(() => window.quorl.firstPictureMs));
    await page.close();
  }
  starts.sort((a, b) => a - b);
  return starts[Math.floor(kStarts / 2)];
}

// The jingle's 95 sounding tones, in order (98 tones, less the three that
// a silence ends at once), as the page's speaker worklet hands them on.
function JingleTones() {
  const up = (to) => Array.from({ length: (to - 1000) / 100 }, (_, i) => 1100 + 100 * i);
  const down = (from) => up(from).reverse();
  return [[...up(2500), ...down(2500), ...up(3000).slice(0, -1)], up(2800).slice(0, -1), [...up(2500), ...down(2500).slice(0, -1)]];
}

// The tap: the page's worklet connects through a recorder of its own,
// which sends each block it passes on with the audio clock's instant; the
// frames' instants on the page clock are logged as they are due.
function InstallTap() {
  const connect = AudioNode.prototype.connect;
  window.quorlTap = { blocks: [], frames: [], clock: [] };
  AudioNode.prototype.connect = function (destination, ...rest) {
    if (!(this instanceof AudioWorkletNode) || !(destination instanceof AudioDestinationNode)) {
      return connect.call(this, destination, ...rest);
    }
    const node = this;
    const source = `registerProcessor('quorl-tap', class extends AudioWorkletProcessor {
      process(inputs, outputs) {
        const input = inputs[0][0];
        if (input) { outputs[0][0].set(input); this.port.postMessage([currentTime, input.slice()]); }
        return true;
      } });`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    this.context.audioWorklet.addModule(url).then(() => {
      const tap = new AudioWorkletNode(node.context, 'quorl-tap', { numberOfInputs: 1, outputChannelCount: [1] });
      tap.port.onmessage = (event) => quorlTap.blocks.push(event.data);
      connect.call(node, tap);
      connect.call(tap, destination);
      setInterval(() => quorlTap.clock.push([node.context.currentTime, performance.now()]), 50);
    });
    return destination;
  };
  const watch = setInterval(() => {
    if (!window.Module || !Module.quorlPage) return;
    clearInterval(watch);
    Module.quorlPage.frameRan = (emulated_ms) => quorlTap.frames.push([emulated_ms, performance.now()]);
  }, 1);
}

// The tones that the tap heard: each row after a silence, one retrace per
// tone, its frequency from the zero crossings inside the retrace; and the
// first tone's lateness against the frame at whose instant it began.
function HeardTones(tap, rate) {
  const samples = [];
  const start_s = tap.blocks.length > 0 ? tap.blocks[0][0] : 0;
  for (const [, block] of tap.blocks) samples.push(...block);
  const period = rate / 70.086;
  const tones = [];
  let onset = -1;
  for (let at = 0; at < samples.length;) {
    if (Math.abs(samples[at]) < 0.02) {
      ++at;
      continue;
    }
    if (onset < 0) onset = at;
    // A row: retraces until one is silent throughout.
    let row_at = at;
    for (;;) {
      const from = Math.round(row_at + 0.1 * period);
      const to = Math.round(row_at + 0.9 * period);
      if (to >= samples.length) break;
      const crossings = [];
      for (let i = from; i < to; ++i) {
        if ((samples[i] < 0) !== (samples[i + 1] < 0)) crossings.push(i + samples[i] / (samples[i] - samples[i + 1]));
      }
      if (crossings.length < 4) break;
      const hz = ((crossings.length - 1) / 2) * rate / (crossings[crossings.length - 1] - crossings[0]);
      tones.push(Math.round(hz / 100) * 100);
      row_at += period;
    }
    // A sound too short for a tone (a gate's ramp) is stepped over.
    at = row_at > at ? Math.ceil(row_at) : at + 1;
  }
  // The audio clock's instant of the onset on the page clock, and the frame
  // of the tone's own instant: the jingle's first tone follows the run's
  // first retrace wait, one frame after the first.
  let late_ms = null;
  if (onset >= 0 && tap.clock.length > 0 && tap.frames.length > 2) {
    const onset_s = start_s + onset / rate;
    const [clock_s, page_ms] = tap.clock[tap.clock.length - 1];
    const heard_ms = page_ms + (onset_s - clock_s) * 1000;
    const first = tap.frames.find(([emulated_ms]) => emulated_ms > 0);
    late_ms = heard_ms - first[1];
  }
  return { tones, late_ms };
}

async function Tones(browser, port) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(InstallTap);
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => window.quorl && window.quorl.state === 'ready', { timeout: 20000 });
  await page.mouse.click(640, 400);
  await page.waitForFunction(() => window.quorl.emulatedMs > 3000, { timeout: 30000 });
  const tap = await page.evaluate(() => ({
    blocks: quorlTap.blocks.map(([at, block]) => [at, Array.from(block)]), frames: quorlTap.frames, clock: quorlTap.clock,
  }));
  await page.close();
  const heard = HeardTones(tap, 48000);
  const expected = JingleTones().flat();
  let matched = 0;
  for (let i = 0; i < Math.min(expected.length, heard.tones.length); ++i) if (heard.tones[i] === expected[i]) ++matched;
  return { matched, heard: heard.tones.length, expected: expected.length, late_ms: heard.late_ms };
}

async function ChromiumFigures(puppeteer, port, baseline_port) {
  const browser = await puppeteer.launch({
    executablePath: kChromium, headless: true, args: ['--no-sandbox'], userDataDir: path.join(scratch, 'chromium'),
    env: { ...process.env, HOME: scratch },
  });
  try {
    Report(`Chromium: first picture after the click, median of ${kStarts}`, await FirstPictures(browser, port), 'ms', 300);
    const pid = browser.process().pid;

    // The first hold at --speed=max lasts from 2.3 s to 12.3 s; the window
    // opens once the sound has gone quiet after the jingle.
    let page = await Open(browser, port, '?speed=max&t=0:03');
    await page.mouse.click(640, 400);
    await page.waitForFunction(() => window.quorl.audioState === 'suspended' || window.quorl.emulatedMs > 6000,
      { timeout: 20000 });
    Report('Chromium CPU while the title holds (all its processes, one core = 100)', 100 * await TreeShare(pid, kCpuWindowMs), '%', 8);
    await page.close();

    // The greetings play for about 10 s at the default preset, without a
    // sound: each window starts once the run-up to them has ended, their
    // first frames are drawn, and the sound chain, started by the click,
    // has gone quiet (1.5 s into the silence).
    const Greetings = async (ms, profile) => {
      const greetings_page = await Open(browser, port, '?start-at=greetings&clock=00:00:00.00');
      await greetings_page.mouse.click(640, 400);
      await greetings_page.waitForFunction(
        () => window.quorl.framesDrawn > 5 && ['suspended', 'silent'].includes(window.quorl.audioState), { timeout: 20000 });
      await Sleep(500);
      let taken = null;
      if (profile) {
        // The main thread's share under the profiler, in a window of its own.
        const profiler = await greetings_page.createCDPSession();
        await profiler.send('Profiler.enable');
        await profiler.send('Profiler.start');
        await Sleep(ms);
        taken = (await profiler.send('Profiler.stop')).profile;
        await profiler.detach();
      } else {
        taken = await TreeShare(pid, ms);
      }
      await greetings_page.close();
      return taken;
    };
    const Baseline = async (ms) => {
      const baseline_page = await browser.newPage();
      await baseline_page.setViewport({ width: 1280, height: 1000 });
      await baseline_page.goto(`http://127.0.0.1:${baseline_port}/baseline.html`);
      await Sleep(1500);
      const share = await TreeShare(pid, ms);
      await baseline_page.close();
      return share;
    };
    const profile = await Greetings(kProfileMs, true);
    const pairs = [];
    for (let i = 0; i < kPairs; ++i) {
      const pair = {};
      if (i % 2 === 0) {
        pair.greetings = await Greetings(kPairWindowMs, false);
        pair.baseline = await Baseline(kPairWindowMs);
      } else {
        pair.baseline = await Baseline(kPairWindowMs);
        pair.greetings = await Greetings(kPairWindowMs, false);
      }
      pairs.push(pair);
    }
    const Median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const ratios = pairs.map((pair) => pair.greetings / pair.baseline);
    const spread = `${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}`;
    Report(`Chromium CPU during the greetings / the baseline page's, median of ${kPairs} pairs (${spread})`,
      Median(ratios), '×', 1.2);
    Report('  the greetings (all its processes, one core = 100), median', 100 * Median(pairs.map((p) => p.greetings)), '%', null);
    Report('  of which the page\'s script and WebAssembly (its main thread busy)', 100 * MainThreadBusy(profile), '%', null);
    Report('  the baseline page: a 320×200 picture through a palette each frame, median',
      100 * Median(pairs.map((p) => p.baseline)), '%', null);

    const tones = await Tones(browser, port);
    Report(`Chromium: the jingle's tones that an in-page tap hears, of ${tones.expected} (${tones.heard} heard)`,
      tones.expected - tones.matched, 'missed', 0);
    if (tones.late_ms === null) Note('Chromium: the first tone after its frame', 'the tap heard no tone');
    else Report('Chromium: the first tone after its frame, as the tap hears it', tones.late_ms, 'ms', 50);
  } finally {
    await browser.close();
  }
}

async function FirefoxFigures(puppeteer, port) {
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: kFirefox, headless: true, env: { ...process.env, HOME: scratch },
    extraPrefsFirefox: { 'media.autoplay.default': 0 },
  });
  try {
    Report(`Firefox: first picture after the click, median of ${kStarts}`, await FirstPictures(browser, port), 'ms', 300);
  } finally {
    await browser.close();
  }
}

// The native window under an Xvfb of its own, its sound on SDL's dummy
// device, over the same stretches as the page.
async function NativeWindow() {
  if (!fs.existsSync(native)) return Note('native window', `no program at ${native}`);
  let xvfb = null;
  try {
    const display_fd = await new Promise((resolve, reject) => {
      xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
      xvfb.once('error', reject);
      xvfb.stdout.once('data', (data) => resolve(String(data).trim()));
    });
    const env = { ...process.env, DISPLAY: ':' + display_fd, SDL_AUDIODRIVER: 'dummy', HOME: scratch };
    const Share = async (args, from_ms, window_ms) => {
      const child = spawn(native, ['--frontend=window', ...args], { env, cwd: path.dirname(native), stdio: 'ignore' });
      await Sleep(from_ms);
      const share = await TreeShare(child.pid, window_ms);
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('exit', resolve));
      return share;
    };
    Report('  the native window while the title holds', 100 * await Share(['--speed=max', '--seek=0:03'], 1500, kCpuWindowMs), '%', null);
    Report('  the native window during the greetings', 100 * await Share(['--start-at=greetings', '--clock=00:00:00.00'], 1000, kCpuWindowMs), '%', null);
  } catch (error) {
    Note('native window', String(error.message || error));
  } finally {
    if (xvfb) xvfb.kill();
  }
}

async function Main() {
  if (!fs.existsSync(path.join(web_dir, 'quorl.wasm'))) throw new Error(`no page in ${web_dir} (make web builds it)`);
  Report('page download: everything the service worker keeps, gzip -9', GzipBytes() / 1024, 'KiB', 300);
  const puppeteer = require('puppeteer-core');
  const server = await Serve(web_dir, 0);
  const baseline_dir = path.join(scratch, 'baseline');
  fs.mkdirSync(baseline_dir);
  fs.writeFileSync(path.join(baseline_dir, 'baseline.html'), kBaselinePage);
  const baseline = await Serve(baseline_dir, 0);
  try {
    if (fs.existsSync(kChromium)) await ChromiumFigures(puppeteer, server.address().port, baseline.address().port);
    else Note('Chromium figures', `no ${kChromium}`);
    await NativeWindow();
    if (fs.existsSync(kFirefox)) await FirefoxFigures(puppeteer, server.address().port);
    else Note('Firefox figures', `no ${kFirefox}`);
  } finally {
    server.close();
    baseline.close();
  }
}

try {
  await Main();
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`\nThe page (${os.cpus().length} cores, ${os.cpus()[0].model}):`);
for (const f of figures) {
  if (f.why) {
    console.log(`  ${f.name.padEnd(80)} skipped: ${f.why}`);
    continue;
  }
  const target = f.target === null ? 'reference' : `target <= ${f.target} ${f.unit}${f.met ? '' : '  MISSED'}`;
  console.log(`  ${f.name.padEnd(80)} ${f.measured.toFixed(f.unit === '×' ? 2 : 1).padStart(7)} ${f.unit.padEnd(6)} ${target}`);
}
process.exitCode = figures.every((f) => f.why || f.met) ? 0 : 1;
