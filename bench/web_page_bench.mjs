// The page's figures, each beside its target: the gzip size of what a
// browser downloads, the first picture after the click in headless Chromium,
// and the host CPU that the browser's processes use while the greetings play.
//
// node bench/web_page_bench.mjs [build-web]

import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { Serve } from '../frontends/web/serve.mjs';

const require = createRequire(new URL('../frontends/web/package.json', import.meta.url));
const web_dir = path.resolve(process.argv[2] || 'build-web');
const kChromium = '/usr/bin/chromium';
const kStarts = 5;
const kProfileMs = 3000;
const kCpuWindowMs = 6000;
const figures = [];

function Report(name, measured, unit, target) {
  figures.push({ name, measured, unit, target, met: target === null || measured <= target });
}

function GzipBytes() {
  let total = 0;
  for (const name of ['index.html', 'quorl.js', 'quorl.wasm']) {
    total += gzipSync(fs.readFileSync(path.join(web_dir, name)), { level: 9 }).length;
  }
  return total;
}

// User and system time of a process and all its descendants, in seconds.
function TreeCpuSeconds(root_pid) {
  const children = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let text = '';
    try {
      text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    cpu.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  let ticks = 0;
  const pending = [root_pid];
  while (pending.length > 0) {
    const pid = pending.pop();
    ticks += cpu.get(pid) || 0;
    pending.push(...(children.get(pid) || []));
  }
  return ticks / 100;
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

async function Open(browser, port, query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  await page.goto(`http://127.0.0.1:${port}/${query}`);
  await page.waitForFunction(() => window.quorl && window.quorl.state === 'ready', { timeout: 20000 });
  return page;
}

async function Main() {
  if (!fs.existsSync(path.join(web_dir, 'quorl.wasm'))) throw new Error(`no page in ${web_dir} (make web builds it)`);
  Report('page download: html + js + wasm, gzip -9', GzipBytes() / 1024, 'KiB', 300);
  if (!fs.existsSync(kChromium)) {
    console.log(`skipped the browser figures: no ${kChromium}`);
    return;
  }
  const puppeteer = require('puppeteer-core');
  const server = await Serve(web_dir, 0);
  const port = server.address().port;
  const browser = await puppeteer.launch({ executablePath: kChromium, headless: true, args: ['--no-sandbox'] });
  try {
    const starts = [];
    for (let i = 0; i < kStarts; ++i) {
      const page = await Open(browser, port, '');
      await page.mouse.click(640, 400);
      await page.waitForFunction(() => window.quorl.firstPictureMs !== null, { timeout: 20000 });
      starts.push(await page.evaluate(() => window.quorl.firstPictureMs));
      await page.close();
    }
    starts.sort((a, b) => a - b);
    Report(`first picture after the click, median of ${kStarts}`, starts[Math.floor(kStarts / 2)], 'ms', 300);

    // The greetings play for about 10 s at the default preset: the window
    // starts once the run-up to them has ended and their first frame is drawn.
    const page = await Open(browser, port, '?start-at=greetings&clock=00:00:00.00');
    await page.mouse.click(640, 400);
    await page.waitForFunction(() => window.quorl.framesDrawn > 5, { timeout: 20000 });
    // First the main thread's share under the profiler, then the CPU of all
    // the browser's processes without it; the greetings last long enough for both.
    const profiler = await page.createCDPSession();
    await profiler.send('Profiler.enable');
    await profiler.send('Profiler.start');
    await new Promise((resolve) => setTimeout(resolve, kProfileMs));
    const { profile } = await profiler.send('Profiler.stop');
    await profiler.detach();
    const pid = browser.process().pid;
    const cpu_before = TreeCpuSeconds(pid);
    const wall_before = performance.now();
    await new Promise((resolve) => setTimeout(resolve, kCpuWindowMs));
    const share = (TreeCpuSeconds(pid) - cpu_before) / ((performance.now() - wall_before) / 1000);
    Report('browser CPU during the greetings (all its processes, one core = 100)', 100 * share, '%', null);
    Report('  of which the page\'s script and WebAssembly (its main thread busy)', 100 * MainThreadBusy(profile), '%', null);
    Report('  the native window during the greetings, from the README', 4.5, '%', null);
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
}

await Main();
console.log(`\nThe page (${os.cpus().length} cores, ${os.cpus()[0].model}):`);
for (const f of figures) {
  const target = f.target === null ? 'reference' : `target <= ${f.target} ${f.unit}${f.met ? '' : '  MISSED'}`;
  console.log(`  ${f.name.padEnd(72)} ${f.measured.toFixed(1).padStart(7)} ${f.unit.padEnd(4)} ${target}`);
}
process.exitCode = figures.every((f) => f.met) ? 0 : 1;
