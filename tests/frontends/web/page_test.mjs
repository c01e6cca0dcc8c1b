// The page in Debian's Chromium and Firefox ESR, headless, each driven by
// puppeteer-core (Chromium over its DevTools protocol, Firefox over
// WebDriver BiDi; neither a browser that a package downloads): the title's
// first hold pixel for pixel against the native program's dumps, sound from
// the audio worklet (Firefox's through a PulseAudio server of the test's
// own), no errors on the browser's console, the page's keys, Esc to the
// blinking farewell in the text panel and "play again", a click while
// loading, URL parameters, a sound that never starts, and the page's two
// ways of not starting: a bad URL value, and no font beside the page.
//
// node --test page_test.mjs, with QUORL_WEB_DIR (build-web/), QUORL_NATIVE
// (the native program, BIOSTEXT.DAT beside it) and QUORL_SCREENSHOT (where
// the screenshot of the title goes).

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { createRequire } from 'node:module';
import { inflateSync } from 'node:zlib';

import { Serve } from '../../../frontends/web/serve.mjs';

const require = createRequire(new URL('../../../frontends/web/package.json', import.meta.url));
const kBrowsers = [
  { name: 'Chromium', path: '/usr/bin/chromium', package: 'chromium' },
  { name: 'Firefox', path: '/usr/bin/firefox-esr', package: 'firefox-esr' },
];
const kClock = '12:34:56.78';
const web_dir = process.env.QUORL_WEB_DIR;
const native = process.env.QUORL_NATIVE;
const screenshot = process.env.QUORL_SCREENSHOT;

let puppeteer = null;
let browser = null;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quorl-page-'));

// The chunks of a PNG file by type: the native dump's palette and pixels.
function PngChunks(file) {
  const bytes = fs.readFileSync(file);
  const chunks = {};
  for (let at = 8; at + 8 <= bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    chunks[type] = Buffer.concat([chunks[type] || Buffer.alloc(0), bytes.subarray(at + 8, at + 8 + length)]);
    at += 12 + length;
  }
  return chunks;
}

// The picture of the title's first hold as the native program shows it, RGBA:
// only "THE QUORL" is drawn (the later lines lie from row 66 down), in the
// palette that the scene captured at its start, which the graphics dump holds.
let first_hold = null;
function FirstHoldPicture() {
  if (first_hold === null) first_hold = NativeFirstHoldPicture();
  return first_hold;
}

function NativeFirstHoldPicture() {
  const dumps = path.join(scratch, 'native');
  fs.mkdirSync(dumps);
  fs.copyFileSync(path.join(path.dirname(native), 'BIOSTEXT.DAT'), path.join(scratch, 'BIOSTEXT.DAT'));
  execFileSync(native, ['--frontend=headless', '--speed=max', `--clock=${kClock}`, `--dump=${dumps}`], { cwd: scratch });
  const palette = PngChunks(path.join(dumps, '1-graphics.png')).PLTE;
  const title = fs.readFileSync(path.join(dumps, '1-title.vga'));
  const rgba = Buffer.alloc(320 * 200 * 4);
  for (let i = 0; i < 320 * 200; ++i) {
    const index = i < 66 * 320 ? title[i] : 0;
    palette.copy(rgba, 4 * i, 3 * index, 3 * index + 3);
    rgba[4 * i + 3] = 255;
  }
  assert.ok(inflateSync(PngChunks(path.join(dumps, '1-title.png')).IDAT).length > 0);
  return rgba;
}

async function OpenPage(root, query, warnings) {
  const server = await Serve(root, 0);
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (entry) => {
    if (entry.type() === 'error') errors.push(entry.text());
    if (entry.type() === 'warn' || entry.type() === 'warning') warnings.push(entry.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('requestfailed', (request) => errors.push('failed: ' + request.url()));
  page.on('response', (response) => { if (response.status() >= 400) errors.push(response.status() + ' ' + response.url()); });
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
  await page.waitForFunction(() => window.quorl && ['ready', 'error'].includes(window.quorl.state), { timeout: 20000 });
  return { page, errors, server };
}

// Opens the page, runs the checks, and closes the page and its server.
async function WithPage(root, query, checks, warnings = []) {
  const opened = await OpenPage(root, query, warnings);
  try {
    await checks(opened);
  } finally {
    await opened.page.close();
    opened.server.close();
  }
}

async function CanvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const data = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function Mismatches(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) if (a.compare(b, i, i + 4, i, i + 4) !== 0) ++count;
  return count;
}

if (!kBrowsers.some((kind) => fs.existsSync(kind.path))) {
  console.log('skipped: neither Chromium nor Firefox ESR is installed (scripts/setup.sh test installs both)');
  process.exit(77);
}
const skip = false;

before(() => {
  assert.ok(web_dir && fs.existsSync(path.join(web_dir, 'quorl.wasm')), `no page in '${web_dir}' (make web builds it)`);
  assert.ok(native && fs.existsSync(native), `no native program at '${native}'`);
  puppeteer = require('puppeteer-core');
});

after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// A PulseAudio server of the test's own with one null sink, in a scratch
// directory, for a browser that plays only through a sound server; its
// clients' environment, or null where PulseAudio is not installed.
async function StartSoundServer(directory) {
  const runtime = path.join(directory, 'run');
  const home = path.join(directory, 'home');
  fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
  fs.mkdirSync(home, { recursive: true });
  const socket = path.join(runtime, 'native');
  const env = {
    ...process.env, HOME: home, XDG_CONFIG_HOME: home, XDG_RUNTIME_DIR: runtime,
    PULSE_RUNTIME_PATH: path.join(runtime, 'pulse'), PULSE_SERVER: 'unix:' + socket, PULSE_SINK: 'quorl_page_test',
  };
  let server = null;
  try {
    server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
      '--load=module-null-sink sink_name=quorl_page_test rate=48000 channels=1 format=s16le',
      `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`], { env, stdio: 'ignore' });
    await new Promise((resolve, reject) => { server.once('spawn', resolve); server.once('error', reject); });
  } catch {
    return null;
  }
  for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
    try {
      execFileSync('pactl', ['info'], { env, stdio: 'ignore' });
      return { env, stop: () => server.kill() };
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  server.kill();
  return null;
}

// The browser of `kind`, headless, with a home of its own in `directory`:
// its profile, its crash settings and the saved frames' downloads stay out
// of the user's.
async function Launch(kind, directory, downloads, sound_env) {
  const home = path.join(directory, 'home');
  fs.mkdirSync(home, { recursive: true });
  const env = {
    ...(sound_env || process.env), HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
  };
  const downloadBehavior = { policy: 'allow', downloadPath: downloads };
  if (kind.name === 'Chromium') {
    return puppeteer.launch({
      executablePath: kind.path, headless: true, args: ['--no-sandbox'], userDataDir: path.join(home, 'profile'), env,
      downloadBehavior,
    });
  }
  return puppeteer.launch({
    browser: 'firefox', executablePath: kind.path, headless: true, env, downloadBehavior,
    extraPrefsFirefox: {
      'browser.download.dir': downloads, 'browser.download.folderList': 2, 'browser.download.useDownloadDir': true,
      'media.autoplay.default': 0,
    },
  });
}

// Polls the canvas until it shows `expected`; returns the pixels that differ.
async function SettleOn(page, expected) {
  let mismatches = -1;
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    mismatches = Mismatches(await CanvasPixels(page), expected);
    if (mismatches === 0) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return mismatches;
}

for (const kind of kBrowsers) {
describe(kind.name, { skip: fs.existsSync(kind.path) ? false : `no ${kind.path} (scripts/setup.sh test installs ${kind.package})` }, () => {
  const downloads = path.join(scratch, kind.name, 'downloads');
  let sound_server = null;
  before(async () => {
    fs.mkdirSync(downloads, { recursive: true });
    if (kind.name === 'Firefox') sound_server = await StartSoundServer(path.join(scratch, kind.name));
    browser = await Launch(kind, path.join(scratch, kind.name), downloads, sound_server && sound_server.env);
  });
  after(async () => {
    if (browser) await browser.close();
    browser = null;
    if (sound_server) sound_server.stop();
  });

  test('the title plays exactly, with sound, Esc ends on the farewell, and it plays again', { skip, timeout: 120000 }, async () => {
    const expected = FirstHoldPicture();
    await WithPage(web_dir, `?speed=max&clock=${kClock}`, async ({ page, errors }) => {
    assert.equal(await page.$eval('#overlay', (e) => e.textContent), 'click or press a key to start');
    await page.mouse.click(640, 400);

    // Noise, then the first hold: poll until the picture settles on it.
    assert.equal(await SettleOn(page, expected), 0, 'pixels of the first hold that differ from the native picture');
    if (screenshot && kind.name === 'Chromium') await page.screenshot({ path: screenshot });
    await page.keyboard.press('s');
    await page.waitForFunction(() => document.getElementById('message').textContent === 'saved quorl-0001.png');
    const saved = path.join(downloads, 'quorl-0001.png');
    // A browser may put the name down before the bytes: wait for the whole file.
    const whole = () => fs.existsSync(saved) && PngChunks(saved).IEND !== undefined;
    for (const deadline = Date.now() + 10000; !whole() && Date.now() < deadline;) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    // As the window's F12 saves it: square pixels at 4:3, each screen pixel 5 x 6.
    const header = PngChunks(saved).IHDR;
    assert.deepEqual([header.readUInt32BE(0), header.readUInt32BE(4)], [1600, 1200], 'the saved picture\'s size');

    const status = await page.evaluate(() => window.quorl);
    assert.equal(status.state, 'playing');
    assert.equal(status.audioState, 'running');
    assert.ok(status.audioPeak > 0.1, `the jingle's loudest sample was ${status.audioPeak}`);
    const fit = await page.$eval('#picture', (e) => [e.clientWidth, e.clientHeight, getComputedStyle(e).imageRendering]);
    assert.deepEqual(fit, [1280, 960, 'pixelated']);

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.quorl.state === 'ended', { timeout: 30000 });
    const farewell = await page.$$eval('#panel span', (spans) => spans
      .filter((s) => s.textContent.includes('THIS WAS MY FIRST DEMO HOW DO YOU LIKE IT'))
      .map((s) => [s.className, getComputedStyle(s).animationName, s.style.color]));
    assert.deepEqual(farewell, [['blink', 'blink', 'rgb(255, 255, 255)']]);
    assert.match(await page.$eval('#panel', (e) => e.textContent), /SEE YA - MERVOK/);
    assert.equal(await page.evaluate(() => window.quorl.exitCode), 0);

    // Esc once more does not start a new run; "play again" (Enter) powers on
    // afresh and plays the same title, exactly.
    assert.equal(await page.$eval('#overlay', (e) => e.hidden ? '' : e.textContent), 'play again');
    await page.keyboard.press('Escape');
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(await page.evaluate(() => window.quorl.runs), 1);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.quorl.runs === 2 && window.quorl.state === 'playing');
    assert.equal(await SettleOn(page, expected), 0, 'pixels of the second run\'s first hold that differ');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.quorl.state === 'ended', { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.quorl.exitCode), 0);
    assert.deepEqual(errors, []);
    });
  });

  test('the browser\'s keys stay the browser\'s, and Alt+Enter toggles fullscreen', { skip, timeout: 60000 }, async () => {
    await WithPage(web_dir, '?speed=max', async ({ page }) => {
      await page.keyboard.press('F12');
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(await page.evaluate(() => window.quorl.state), 'ready', 'F12 started the run');
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.state === 'playing');
      const fullscreen = () => page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      assert.equal(await fullscreen(), 'stage');
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      await page.waitForFunction(() => document.fullscreenElement === null);
      // A button pressed by the pointer keeps no focus for Space to press again.
      await page.click('#save');
      assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    });
  });

  // A server in front of `root` that holds the WebAssembly back for `hold_ms`,
  // so that the page is still loading when it is clicked.
  async function SlowServer(root, hold_ms) {
    const inner = await Serve(root, 0);
    const outer = http.createServer((request, response) => {
      const forward = () => http.get({ port: inner.address().port, path: request.url, headers: request.headers }, (reply) => {
        response.writeHead(reply.statusCode, reply.headers);
        reply.pipe(response);
      });
      if (request.url.endsWith('.wasm')) setTimeout(forward, hold_ms);
      else forward();
    });
    await new Promise((resolve) => outer.listen(0, '127.0.0.1', resolve));
    outer.on('close', () => inner.close());
    return outer;
  }

  test('a click while the page loads is kept, and starts the demo once it is ready', { skip, timeout: 60000 }, async () => {
    const server = await SlowServer(web_dir, 1500);
    const page = await browser.newPage();
    try {
      await page.setViewport({ width: 1280, height: 1000 });
      await page.goto(`http://127.0.0.1:${server.address().port}/?speed=max`, { waitUntil: 'domcontentloaded' });
      await page.waitForFunction(() => window.quorl && window.quorl.state === 'loading');
      assert.equal(await page.$eval('#overlay', (e) => e.textContent), 'loading');
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.state === 'playing' && window.quorl.framesDrawn > 0, { timeout: 20000 });
      const status = await page.evaluate(() => window.quorl);
      assert.equal(status.runs, 1);
      assert.ok(status.startMs - status.clickMs > 1000, `started ${status.startMs - status.clickMs} ms after the click`);
      assert.equal(await page.$eval('#overlay', (e) => e.hidden), true);
    } finally {
      await page.close();
      server.close();
    }
  });

  test('URL parameters that are not quorl\'s are ignored with one console line; quorl\'s own keep their rules', { skip, timeout: 60000 }, async () => {
    const shared = '?utm_source=twitter&fbclid=IwAR0abc&Speed=warp&speed=max&utm_medium=social';
    const warnings = [];
    await WithPage(web_dir, shared, async ({ page, errors }) => {
      assert.equal(await page.evaluate(() => window.quorl.state), 'ready');
      assert.deepEqual(await page.evaluate(() => window.quorl.ignoredParameters), ['utm_source', 'fbclid', 'Speed', 'utm_medium']);
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.state === 'playing' && window.quorl.framesDrawn > 0);
      assert.deepEqual(errors, []);
    }, warnings);
    assert.equal(warnings.filter((line) => line.includes('utm_source')).length, 1, warnings.join('\n'));
    for (const [query, line] of [
      ['?email=abc%00def', "quorl: bad value for email: 'abc\\x00def' (expected 1 to 200 printable characters without blanks)"],
      ['?speed=max%0A', "quorl: bad value for speed: 'max\\x0A' (expected p60, 486dx2-66, 386dx-33 or max)"],
      ['?loop=1%09', "quorl: bad value for loop: '1\\x09' (expected 1 or 0, or no value)"],
    ]) {
      await WithPage(web_dir, query, async ({ page }) => {
        assert.equal(await page.evaluate(() => window.quorl.state), 'error', query);
        assert.equal(await page.$eval('#overlay', (e) => e.textContent), line);
      });
    }
  });

  test('a hidden tab holds the clock and the sound, and coming back goes on without catching up', { skip, timeout: 60000 }, async () => {
    await WithPage(web_dir, '?speed=max', async ({ page }) => {
      const now = () => page.evaluate(() => [window.quorl.emulatedMs, window.quorl.audioState]);
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.emulatedMs > 500, { timeout: 20000 });
      const other = await browser.newPage();
      await other.bringToFront();
      await new Promise((resolve) => setTimeout(resolve, 200));
      const [hidden_at, hidden_audio] = await now();
      await new Promise((resolve) => setTimeout(resolve, 2000));
      const [still_at] = await now();
      await page.bringToFront();
      await other.close();
      // The clock goes on once the sound runs again (at once in Chromium;
      // Firefox opens its output anew), from where it stood.
      await page.waitForFunction(() => window.quorl.audioState === 'running', { timeout: 10000 });
      const [resumed_at] = await now();
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const [back_at] = await now();
      assert.equal(hidden_audio, 'suspended');
      assert.equal(still_at, hidden_at, "the clock ran in a hidden tab");
      assert.ok(resumed_at - still_at < 200, `${resumed_at - still_at} ms gone by while the sound resumed`);
      assert.ok(back_at - resumed_at > 500 && back_at - resumed_at < 1500, `${back_at - resumed_at} ms in the second after coming back`);
    });
  });

  test('a sound that never starts leaves the run silent, with one line, and never waiting', { skip, timeout: 60000 }, async () => {
    const server = await Serve(web_dir, 0);
    const page = await browser.newPage();
    try {
      // A device that never opens: the context's resume never settles.
      await page.evaluateOnNewDocument(() => {
        if (window.location.search.includes('never')) AudioContext.prototype.resume = () => new Promise(() => {});
      });
      await page.goto(`http://127.0.0.1:${server.address().port}/?speed=max&never`);
      await page.waitForFunction(() => window.quorl && window.quorl.state === 'ready', { timeout: 20000 });
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.framesDrawn > 0);
      await page.waitForFunction(() => window.quorl.emulatedMs > 3000, { timeout: 20000 });
      assert.equal(await page.$eval('#message', (e) => e.textContent), 'playing silently: the sound did not start within 3 s');
      assert.equal(await page.evaluate(() => window.quorl.audioState), 'silent');
    } finally {
      await page.close();
      server.close();
    }
  });

  test('a page shown that gets no animation frames plays on by its timers', { skip, timeout: 60000 }, async () => {
    const server = await Serve(web_dir, 0);
    const page = await browser.newPage();
    try {
      // As a frame of another page scrolled out of sight: shown, but never
      // given an animation frame.
      await page.evaluateOnNewDocument(() => {
        if (window.location.search.includes('noframes')) window.requestAnimationFrame = () => 0;
      });
      // The greetings: a new picture every frame.
      await page.goto(`http://127.0.0.1:${server.address().port}/?start-at=greetings&noframes`);
      await page.waitForFunction(() => window.quorl && window.quorl.state === 'ready', { timeout: 20000 });
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.framesDrawn > 0 && window.quorl.emulatedMs > 100,
        { polling: 100, timeout: 20000 });
      const from = await page.evaluate(() => [window.quorl.emulatedMs, window.quorl.framesDrawn]);
      await new Promise((resolve) => setTimeout(resolve, 2000));
      const to = await page.evaluate(() => [window.quorl.emulatedMs, window.quorl.framesDrawn]);
      assert.ok(to[0] - from[0] > 1000, `the clock went ${to[0] - from[0]} ms in 2 s`);
      assert.ok(to[1] - from[1] > 20, `${to[1] - from[1]} pictures drawn in 2 s`);
    } finally {
      await page.close();
      server.close();
    }
  });

  test('the player\'s controls: ?t= starts there, Space pauses, . and , step, the arrows and marks seek, the scrub bar seeks', { skip, timeout: 120000 }, async () => {
    const expected = FirstHoldPicture();
    await WithPage(web_dir, `?speed=max&clock=${kClock}&t=0:05`, async ({ page, errors }) => {
      // Where the run stands on its timeline (the sinks' clock runs on through seeks).
      const at = () => page.evaluate(() => (Module._quorl_state() === 1 ? Module._quorl_state_now_ms() : -1));
      const until = (test_, arg) => page.waitForFunction(test_, { timeout: 20000 }, arg);
      const frame_ms = 1000 / 70.086;
      await page.keyboard.press('Enter');
      // At --speed=max the first hold shows from 2.3 s: ?t=0:05 lands in it.
      assert.equal(await SettleOn(page, expected), 0, 'pixels of the hold after ?t= that differ');
      assert.ok(await at() >= 5000, `started at ${await at()} ms`);
      assert.match(await page.$eval('#time', (e) => e.textContent), /^0:0\d \/ \d:\d\d \u00b7 title$/);
      // The clock waits for the sound's start (Firefox opens its output slowly).
      await page.waitForFunction(() => ['running', 'suspended', 'silent'].includes(window.quorl.audioState));

      await page.keyboard.press(' ');
      await page.waitForFunction(() => document.getElementById('play').textContent === 'Play');
      const paused_at = await at();
      await new Promise((resolve) => setTimeout(resolve, 600));
      assert.equal(await at(), paused_at, 'the clock ran while paused');
      await page.keyboard.press('.');
      await until((t) => Module._quorl_state() === 1 && Module._quorl_state_now_ms() > t, paused_at);
      assert.ok(Math.abs(await at() - paused_at - frame_ms) < 1, `a step forward went ${await at() - paused_at} ms`);
      await page.keyboard.press(',');
      await until((t) => Module._quorl_state() === 1 && Module._quorl_state_now_ms() < t + 1, paused_at);
      assert.ok(Math.abs(await at() - paused_at) < 1, `a step back landed ${await at() - paused_at} ms away`);
      assert.equal(await SettleOn(page, expected), 0, 'the step back shows another picture');

      // Space and . in one turn of the page's event loop, so that the step
      // comes before the pause has taken hold: it is kept, and the run
      // pauses one frame after the frame it was on.
      await page.keyboard.press(' ');
      await until((t) => Module._quorl_state() === 1 && Module._quorl_state_now_ms() > t + 100, paused_at);
      const pressed_at = await page.evaluate(() => {
        const on = Module._quorl_state() === 1 ? Module._quorl_state_now_ms() : -1;
        for (const key of [' ', '.']) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        return on;
      });
      await page.waitForFunction(() => document.getElementById('play').textContent === 'Play');
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.ok(Math.abs(await at() - pressed_at - frame_ms) < 1, `Space and . at once went ${await at() - pressed_at} ms`);

      // Still paused: the next mark (at --speed=max the greetings and the walk
      // take no time, so the interlude is on show), then 5 s back.
      await page.keyboard.press('PageDown');
      await page.waitForFunction(() => /interlude/.test(document.getElementById('time').textContent));
      await page.keyboard.press('ArrowLeft');
      await page.waitForFunction(() => /title/.test(document.getElementById('time').textContent));
      const back_at = await at();
      assert.ok(back_at > 30000, `5 s back from the greetings landed at ${back_at} ms`);
      await page.keyboard.press(' ');
      await until((t) => Module._quorl_state() === 1 && Module._quorl_state_now_ms() > t + 500, back_at);

      // The scrub bar: a click at its start goes back to the beginning.
      const box = await page.$eval('#scrub', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.height]; });
      await page.mouse.click(box[0] + 1, box[1] + box[2] / 2);
      await until(() => Module._quorl_state() === 1 && Module._quorl_state_now_ms() < 2000);
      assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
      assert.deepEqual(errors, []);
    });
  });

  test('after one visit the page is installable and plays with its server stopped', { skip, timeout: 60000 }, async () => {
    const server = await Serve(web_dir, 0);
    const page = await browser.newPage();
    try {
      await page.setViewport({ width: 1280, height: 1000 });
      await page.goto(`http://127.0.0.1:${server.address().port}/?speed=max`);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
      const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
      assert.deepEqual(manifest.icons.map((icon) => icon.sizes), ['192x192', '512x512']);
      if (kind.name === 'Chromium') {
        const session = await page.createCDPSession();
        const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        await session.detach();
      }
      server.close();
      server.closeAllConnections();
      await page.reload();
      await page.waitForFunction(() => window.quorl && window.quorl.state === 'ready', { timeout: 20000 });
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.emulatedMs > 500, { timeout: 20000 });
      // The font came from the kept copy too: the title plays, not "File not found".
      assert.equal(await page.evaluate(() => window.quorl.state), 'playing');
      assert.equal(await page.$eval('#picture', (e) => e.hidden), false);
    } finally {
      await page.close();
      server.close();
    }
  });

  test('a bad URL value is one line on the page, and a click does not start', { skip, timeout: 60000 }, async () => {
    await WithPage(web_dir, '?clock=25:00:00.00', async ({ page }) => {
    assert.equal(await page.$eval('#overlay', (e) => e.textContent),
      "quorl: bad value for clock: '25:00:00.00' (expected HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99)");
    await page.mouse.click(640, 400);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => window.quorl.state), 'error');
    });
  });

  test('without the font beside the page the panel says File not found', { skip, timeout: 60000 }, async () => {
    const bare = path.join(scratch, kind.name, 'bare');
    fs.mkdirSync(bare);
    for (const name of ['index.html', 'quorl.js', 'quorl.wasm']) fs.copyFileSync(path.join(web_dir, name), path.join(bare, name));
    await WithPage(bare, '', async ({ page }) => {
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.quorl.state === 'ended', { timeout: 20000 });
    assert.equal((await page.$eval('#panel', (e) => e.textContent)).trimEnd(), 'File not found');
    assert.equal(await page.evaluate(() => window.quorl.exitCode), 1);
    });
  });
});
}

test('the server moves on from a taken port in one line, and Ctrl+C ends it with 0', { skip, timeout: 30000 }, async () => {
  const taken = await Serve(web_dir, 0);
  const port = taken.address().port;
  const script = new URL('../../../frontends/web/serve.mjs', import.meta.url).pathname;
  const child = spawn(process.execPath, [script, web_dir, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    let out = '';
    child.stdout.on('data', (data) => { out += data; });
    let err = '';
    child.stderr.on('data', (data) => { err += data; });
    const deadline = Date.now() + 10000;
    while (!out.includes('\n') && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
    const lines = out.split('\n').filter((line) => line !== '');
    assert.equal(lines.length, 1, out + err);
    const moved = lines[0].match(/ on http:\/\/localhost:(\d+)\/ \(port (\d+) is taken\); Ctrl\+C ends$/);
    assert.ok(moved, lines[0]);
    assert.equal(Number(moved[2]), port);
    assert.ok(Number(moved[1]) > port, lines[0]);
    const reply = await fetch(`http://127.0.0.1:${moved[1]}/index.html`);
    assert.equal(reply.status, 200);
    const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve([code, signal])));
    child.kill('SIGINT');
    assert.deepEqual(await ended, [0, null]);
    assert.equal(err, '');
  } finally {
    child.kill();
    taken.close();
  }
});
