// Seeking in the page, in headless Chromium: twenty seeks spread over a
// p60 pass, back and forth, each timed in the page from the request to the
// frame it lands on. The target is the worst of them.
//
// node bench/web_seek_bench.mjs [build-web]

import { createRequire } from 'node:module';
import path from 'node:path';

import { Serve } from '../frontends/web/serve.mjs';

const require = createRequire(new URL('../frontends/web/package.json', import.meta.url));
const web_dir = path.resolve(process.argv[2] || 'build-web');
const kTargetMs = 400;

const puppeteer = require('puppeteer-core');
const server = await Serve(web_dir, 0);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
});
let worst = null;
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?speed=p60&mute`);
  await page.waitForFunction(() => window.quorl && window.quorl.state === 'ready', { timeout: 30000 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.quorl.state === 'playing' && Module._quorl_state() === 1, { timeout: 30000 });
  const times = await page.evaluate(async () => {
    const now = () => (Module._quorl_state() === 1 ? Module._quorl_state_now_ms() : -1);
    const pass_ms = Module._quorl_state_length_ms();
    const turn = () => new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
    const taken = [];
    for (let i = 0; i < 20; ++i) {
      const fraction = i % 2 === 0 ? 0.5 + 0.025 * i : 0.45 - 0.022 * i;
      const target = fraction * pass_ms;
      const asked = performance.now();
      Module._quorl_seek_ms(target);
      while (Math.abs(now() - target) > 20) await turn();
      taken.push(performance.now() - asked);
    }
    return taken;
  });
  worst = Math.max(...times);
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  console.log(`worst of 20 seeks over a p60 pass, page in headless Chromium   ${worst.toFixed(1)} ms <= ${kTargetMs} ms   ${worst <= kTargetMs ? 'met' : 'MISSED'}`);
  console.log(`mean of those seeks                                            ${mean.toFixed(1)} ms   for reference`);
} finally {
  await browser.close();
  server.close();
}
process.exit(worst !== null && worst <= kTargetMs ? 0 : 1);
