// The page's figures in a real browser (QUORVALE_BROWSER, by default
// Debian's Chromium): the single file's size, the time from opening it from
// disk to the first prompt, and, for listings of 2,000,003 and 20,000,003
// buckets, the time from the first value's Enter to the next prompt and the
// longest the page left a 10 ms timer waiting meanwhile. Medians of ROUNDS
// (by default 7), with the lowest and highest. Given another build of the
// page (BESIDE), only the listings, each page's rounds in turn (A B B A
// ...), and the median of the pairs' ratios, PAGE_FILE to BESIDE, with the
// middle half's spread.
// Usage: node page_figures.js PAGE_FILE [ROUNDS [BESIDE]]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const [pageFile, roundsText, besideFile] = process.argv.slice(2);
const rounds = Number(roundsText || 7);
const browserPath = process.env.QUORVALE_BROWSER || '/usr/bin/chromium';
const firefox = path.basename(browserPath).includes('firefox');

// Whether the console's last line of text ends with `prompt`.
const promptShown = (prompt) => {
  const buffer = terminal.buffer.active;
  for (let row = buffer.length - 1; row >= 0; --row) {
    const line = buffer.getLine(row).translateToString(true).trimEnd();
    if (line) {
      return line.endsWith(prompt.trimEnd());
    }
  }
  return false;
};

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)].toFixed(0) + ' ms (' + sorted[0].toFixed(0) + ' to ' +
         sorted[sorted.length - 1].toFixed(0) + ')';
}

// The quartiles' spread of `values`, as the native benchmark gives it.
function ratioSummary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))].toFixed(2);
  return at(0.5) + ' (' + at(0.25) + '-' + at(0.75) + ')';
}

// From the value's Enter to the next prompt for `buckets`, in the page at
// `address`, and the longest pause meanwhile.
async function listing(page, address, buckets) {
  await page.goto(address);
  await page.waitForFunction(promptShown, { polling: 5, timeout: 30000 }, 'ex:10): ');
  await page.evaluate((text) => terminal.paste(text), buckets + '\nm\n');
  await page.waitForFunction(promptShown, { polling: 5, timeout: 30000 }, 'go with m: ');
  await page.evaluate(() => {
    window.worstPause = 0;
    let last = performance.now();
    setInterval(() => {
      const now = performance.now();
      window.worstPause = Math.max(window.worstPause, now - last);
      last = now;
    }, 10);
    window.enteredAt = performance.now();
    terminal.paste('1\n');
  });
  await page.waitForFunction(promptShown, { polling: 5, timeout: 120000 }, 'key word to insert: ');
  return [await page.evaluate(() => performance.now() - window.enteredAt),
          await page.evaluate(() => window.worstPause)];
}

async function main() {
  const address = 'file://' + path.resolve(pageFile);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvale-figures-'));
  const browser = await puppeteer.launch(firefox
      ? { browser: 'firefox', executablePath: browserPath, headless: true, userDataDir: profile }
      : { executablePath: browserPath, userDataDir: profile,
          args: ['--headless', '--disable-gpu', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])] });
  try {
    const page = await browser.newPage();
    console.log(path.basename(browserPath) + ', ' + (await browser.version()));
    if (besideFile) {
      const besideAddress = 'file://' + path.resolve(besideFile);
      for (const buckets of [2000003, 20000003]) {
        const ratios = [];
        for (let round = 0; round < rounds; ++round) {
          const turn = round % 2 === 0 ? [address, besideAddress] : [besideAddress, address];
          const times = {};
          for (const each of turn) {
            times[each] = (await listing(page, each, buckets))[0];
          }
          ratios.push(times[address] / times[besideAddress]);
        }
        console.log(buckets.toLocaleString('en') + ' buckets, the value\'s Enter to the next prompt, ' +
                    path.basename(pageFile) + ' / ' + path.basename(besideFile) + ': ' + ratioSummary(ratios));
      }
      return;
    }
    console.log('the single file: ' + fs.statSync(pageFile).size.toLocaleString('en') + ' bytes');
    const loads = [];
    for (let round = 0; round < rounds; ++round) {
      await page.goto('about:blank');
      const start = Date.now();
      await page.goto(address);
      await page.waitForFunction(promptShown, { polling: 5, timeout: 30000 }, 'ex:10): ');
      loads.push(Date.now() - start);
    }
    console.log('from disk to the first prompt: ' + summary(loads));
    for (const buckets of [2000003, 20000003]) {
      const answers = [];
      const pauses = [];
      for (let round = 0; round < rounds; ++round) {
        const [answer, pause] = await listing(page, address, buckets);
        answers.push(answer);
        pauses.push(pause);
      }
      console.log(buckets.toLocaleString('en') + ' buckets, the value\'s Enter to the next prompt: ' +
                  summary(answers) + '; the longest pause: ' + summary(pauses));
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
