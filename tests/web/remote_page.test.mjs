// The web remote page in headless Chromium against the built program: one host with three seeded
// teams (one without its music), one browser, the cases in order. Every result is checked on the page and through the
// host's own state document; waits poll with deadlines.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import puppeteer from 'puppeteer-core';

import { KvoHost, KvoRemoteApp, sineWav, waitFor } from './kvo_host.mjs';

const APP_PATH = process.env.KVO_APP_PATH;
const CHROMIUM_PATH = process.env.KVO_CHROMIUM_PATH || '/usr/bin/chromium';
const SHOT_DIR = process.env.KVO_WEB_SHOT_DIR || join(tmpdir(), 'kvo-web-shots');
const PHONE = { width: 390, height: 844 };
const TABLET = { width: 820, height: 1180 };
const NARROW = { width: 320, height: 640 };

// Chromium reaches nothing but loopback: every other name fails to resolve, and a proxy that
// answers nothing takes whatever would go out.
const CHROMIUM_ARGS = [
  '--proxy-server=127.0.0.1:9',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  '--disable-background-networking',
  '--no-first-run',
  '--headless=new',
  '--no-sandbox',
];

const cut = (name, start, end) => ({ name, start, end });
const SEED = {
  teams: [
    {
      id: 't1', name: 'Blue Falcons', category: 'Senior Elite', track: 'Teams/falcons.wav', volMain: 80, volCz: 60,
      segments: [cut('Intro', 0, 8), cut('Stunts', 8, 20), cut('Finale', 20, null)],
    },
    {
      id: 't2', name: 'Rote Funken', category: 'Junior Coed', track: 'Teams/funken.wav', volMain: 70, volCz: 50,
      segments: [cut('Anfang', 0, 10), cut('Pyramide', 12, 24), cut('Tanz', 24, 36)],
    },
    // Its music never reached this host (as after a package without it).
    { id: 't3', name: 'Graue Eulen', category: 'Mini', track: 'Teams/eulen.wav', volMain: 60, volCz: 50 },
  ],
  currentId: 't1',
};

// A library file as any device could bring one in a package: a picture with a script that would
// mark itself and empty the host's teams if it ran as a page of the host.
const PROBE_SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><script>'
  + "document.documentElement.setAttribute('data-ran', '1');"
  + "fetch('/api/push_state', { method: 'POST', body: '{\"teams\":[]}' });"
  + '</script></svg>';

function seconds(text) {
  const [minutes, rest] = text.trim().split(':').map(Number);
  return minutes * 60 + rest;
}

describe('web remote page', { concurrency: false }, () => {
  let host;
  let browser;
  let page;
  const requests = []; // every URL the page asked for
  // Polls on their way as the browser's network events tell them: from the request until its
  // answer's head, or its failure. These events can come late (an answer's event after the next
  // request's), so whether the page polls one at a time is counted in the page itself.
  const polls = { started: 0, open: new Set(), answered: 0 };
  let heldPolls = null; // while set, poll requests are not continued

  const text = (selector) => page.$eval(selector, (node) => node.textContent.trim());
  const isHidden = (selector) => page.$eval(selector, (node) => node.hidden);
  const isDisabled = (selector) => page.$eval(selector, (node) => node.disabled);
  const sliderValue = (selector) => page.$eval(selector, (node) => Number(node.value));
  const pollsAnswered = async (count) => {
    const target = polls.answered + count;
    await waitFor(() => polls.answered >= target, { what: `${count} more polls` });
  };
  // Holds the page's polls at the browser until released; returns once one is held.
  const holdPolls = async () => {
    await page.setRequestInterception(true);
    heldPolls = [];
    await waitFor(() => heldPolls.length > 0, { what: 'a held poll' });
  };
  const releasePolls = async () => {
    const released = heldPolls;
    heldPolls = null;
    for (const request of released) {
      await request.continue();
    }
    await page.setRequestInterception(false);
  };
  // The element in the middle of the viewport, clear of the sticky top line.
  const centre = (selector) => page.$eval(selector, (node) => node.scrollIntoView({ block: 'center' }));
  const tap = async (selector) => {
    await centre(selector);
    await page.click(selector);
  };
  // The pointer on a slider at a fraction of its width.
  const sliderPoint = async (selector, fraction) => {
    await centre(selector);
    const box = await (await page.$(selector)).boundingBox();
    return { x: box.x + box.width * fraction, y: box.y + box.height / 2 };
  };
  const rect = (selector) => page.$eval(selector, (node) => {
    const { left, right, top, bottom } = node.getBoundingClientRect();
    return { left, right, top, bottom };
  });
  const screenshot = async (name, viewport) => {
    await page.setViewport(viewport);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: join(SHOT_DIR, `${name}.png`) });
    await page.screenshot({ path: join(SHOT_DIR, `${name}-full.png`), fullPage: true });
    await page.setViewport(PHONE);
  };

  before(async () => {
    assert.ok(APP_PATH, 'KVO_APP_PATH names the built kvo_app');
    mkdirSync(SHOT_DIR, { recursive: true });
    host = new KvoHost(APP_PATH);
    host.seed(SEED, {
      'Teams/falcons.wav': sineWav(40, 440),
      'Teams/funken.wav': sineWav(36, 330),
      'TeamIcons/probe.svg': Buffer.from(PROBE_SVG),
    });
    await host.start();

    browser = await puppeteer.launch({
      executablePath: CHROMIUM_PATH,
      headless: true,
      args: CHROMIUM_ARGS,
      defaultViewport: PHONE,
    });
    page = await browser.newPage();
    page.on('request', (request) => {
      requests.push(request.url());
      if (request.url().includes('/api/poll')) {
        polls.started += 1;
        polls.open.add(request);
        if (heldPolls) {
          heldPolls.push(request);
          return;
        }
      }
      if (request.interceptResolutionState().action !== 'disabled') {
        request.continue();
      }
    });
    const pollEnded = (request) => {
      if (polls.open.delete(request)) {
        polls.answered += 1;
      }
    };
    page.on('response', (response) => pollEnded(response.request()));
    page.on('requestfailed', pollEnded);
    // Counts the page's poll requests from their start until their answer's head or their failure
    // (the page cannot ask again before that), and keeps each one that began while another was open.
    await page.evaluateOnNewDocument(() => {
      const fetchFromBrowser = window.fetch.bind(window);
      const counted = { open: 0, overlapping: [] };
      window.kvoPollCount = counted;
      window.fetch = async (input, init) => {
        const url = String(input instanceof Request ? input.url : input);
        if (!url.includes('/api/poll')) {
          return fetchFromBrowser(input, init);
        }
        if (counted.open > 0) {
          counted.overlapping.push(url);
        }
        counted.open += 1;
        try {
          return await fetchFromBrowser(input, init);
        } finally {
          counted.open -= 1;
        }
      };
    });
    await page.goto(`${host.url}/?remote=1`, { waitUntil: 'load' });
  });

  after(async () => {
    await browser?.close();
    const code = await host?.stop();
    writeFileSync(join(SHOT_DIR, 'kvo_app.log'), host?.output ?? '');
    const failures = host?.failureLines() ?? [];
    host?.remove();
    assert.equal(code, 0, 'the host ends cleanly');
    assert.deepEqual(failures, [], 'the host logged no failure');
  });

  it('lists the teams with the current one marked', async () => {
    await waitFor(async () => (await page.$$('[data-team-id]')).length === 3, { what: 'three team rows' });
    const rows = await page.$$eval('[data-team-id]', (nodes) => nodes.map((node) => ({
      id: node.dataset.teamId,
      title: node.querySelector('.row-title').textContent,
      sub: node.querySelector('.row-sub').textContent,
      current: node.classList.contains('current'),
    })));
    assert.deepEqual(rows, [
      { id: 't1', title: 'Blue Falcons', sub: 'Senior Elite', current: true },
      { id: 't2', title: 'Rote Funken', sub: 'Junior Coed', current: false },
      { id: 't3', title: 'Graue Eulen', sub: 'Mini', current: false },
    ]);
    assert.equal((await host.state()).currentId, 't1');
    assert.equal(await text('#deck-team'), 'Blue Falcons');
    assert.equal(await text('#connection-text'), 'Verbunden');
    assert.equal(await isHidden('#master-banner'), true);
    assert.equal(await isHidden('#offline-banner'), true);
  });

  // The tracks differ in length, so the duration shows which one the host has loaded.
  it('a team tap changes the current team', async () => {
    await tap('[data-team-id="t2"]');
    await waitFor(async () => (await host.state()).currentId === 't2', { what: 'currentId t2' });
    await waitFor(async () => (await text('#deck-team')) === 'Rote Funken', { what: 'the deck to show t2' });
    assert.equal(await page.$eval('[data-team-id="t2"]', (node) => node.classList.contains('current')), true);
    const cuts = await page.$$eval('[data-cut-index]', (nodes) => nodes.map((node) => [
      node.querySelector('.row-title').textContent, node.querySelector('.row-sub').textContent]));
    assert.deepEqual(cuts, [['Anfang', '0:00 – 0:10'], ['Pyramide', '0:12 – 0:24'], ['Tanz', '0:24 – 0:36']]);
    await waitFor(async () => (await text('#duration')) === '0:36', { what: 'the track of t2 loaded' });
  });

  // The host cannot play the team's track: the page shows the host's reason in place of the ready
  // state, play is off and no length of the track before is left; back on a team with music, all is
  // as before.
  it('a track the host cannot play shows why and play is off', async () => {
    const reason = 'Main-Track nicht gefunden: Teams/eulen.wav';
    await tap('[data-team-id="t3"]');
    await waitFor(async () => (await host.state()).mainTrackError === reason, { what: 'the host to name the reason' });
    await waitFor(async () => (await text('#deck-error')) === reason, { what: 'the reason on the page' });
    assert.equal(await isHidden('#deck-error'), false);
    assert.equal(await isHidden('#deck-state'), true);
    assert.equal(await isDisabled('#play-pause'), true);
    assert.equal(await text('#duration'), '0:00');
    assert.equal((await host.state()).duration, 0);
    await screenshot('phone-track-error', PHONE);

    await tap('[data-team-id="t2"]');
    await waitFor(async () => (await text('#duration')) === '0:36', { what: 'the track of t2 loaded' });
    assert.equal((await host.state()).mainTrackError, '');
    assert.equal(await isHidden('#deck-error'), true);
    assert.equal(await text('#deck-state'), 'Bereit');
    assert.equal(await isDisabled('#play-pause'), false);
  });

  it('on a phone the team picker is in view at the top and changes the team', async () => {
    await page.setViewport(PHONE);
    await page.evaluate(() => window.scrollTo(0, 0));
    const picker = await rect('#team-picker');
    const topLine = await rect('.top');
    assert.ok(picker.top >= topLine.bottom && picker.bottom <= PHONE.height,
              `the picker at ${picker.top}-${picker.bottom}, the top line ends at ${topLine.bottom}`);
    assert.equal(await page.$eval('#team-picker', (node) => node.value), 't2');
    const options = await page.$$eval('#team-picker option', (nodes) => nodes.map((node) => [node.value, node.textContent]));
    assert.deepEqual(options, [['t1', 'Blue Falcons · Senior Elite'], ['t2', 'Rote Funken · Junior Coed'],
                               ['t3', 'Graue Eulen · Mini']]);
    await screenshot('phone-top', PHONE);
    for (const [id, name] of [['t1', 'Blue Falcons'], ['t2', 'Rote Funken']]) {
      await page.select('#team-picker', id);
      await waitFor(async () => (await host.state()).currentId === id, { what: `currentId ${id}` });
      await waitFor(async () => (await text('#deck-team')) === name, { what: `the deck to show ${id}` });
      assert.equal(await page.$eval('#team-picker', (node) => node.value), id);
    }
    await waitFor(async () => (await text('#duration')) === '0:36', { what: 'the track of t2 loaded' });
  });

  it('a control scrolled into view stops below the sticky top line', async () => {
    await page.setViewport(PHONE);
    // Room below the last card, so every control can be scrolled up to the top line.
    await page.evaluate(() => { document.body.style.paddingBottom = '2000px'; });
    for (const selector of ['[data-cut-index="0"]', '#cut-stop', '#vol-main', '[data-team-id="t1"]']) {
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.$eval(selector, (node) => node.scrollIntoView({ block: 'start' }));
      const control = await rect(selector);
      const topLine = await rect('.top');
      assert.ok(control.top >= topLine.bottom, `${selector} at ${control.top}, under the top line ending at ${topLine.bottom}`);
      assert.ok(control.top <= topLine.bottom + 40, `${selector} at ${control.top}: scrolled up to the top line`);
    }
    await page.evaluate(() => { document.body.style.paddingBottom = ''; window.scrollTo(0, 0); });
  });

  it('at 320 px the title and the host name end before the connection pill', async () => {
    await page.setViewport(NARROW);
    await page.evaluate(() => window.scrollTo(0, 0));
    // The title's text as laid out, wider than its box when it does not fit.
    const title = await page.$eval('.host .eyebrow', (node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      const { left, right, top, bottom } = range.getBoundingClientRect();
      return { left, right, top, bottom, clipped: node.scrollWidth > node.clientWidth };
    });
    const name = await rect('#host-name');
    const pill = await rect('#connection');
    assert.equal(await text('#connection-text'), 'Verbunden');
    assert.ok(title.right <= pill.left, `the title ends at ${title.right}, the pill starts at ${pill.left}`);
    assert.equal(title.clipped, false, 'the title is shown whole');
    assert.ok(name.right <= pill.left, `the host name ends at ${name.right}, the pill starts at ${pill.left}`);
    assert.ok(pill.right <= NARROW.width, `the pill ends at ${pill.right}`);
    await screenshot('narrow-top', NARROW);
  });

  it('play starts the main track and the position moves', async () => {
    await tap('#play-pause');
    await waitFor(async () => (await host.state()).mainPlaying === true, { what: 'mainPlaying' });
    await waitFor(async () => (await text('#play-pause-text')) === 'Pause', { what: 'the pause button' });
    const first = await sliderValue('#seek');
    await waitFor(async () => (await sliderValue('#seek')) >= first + 1 && seconds(await text('#position')) >= 1,
                  { what: 'the position to move' });
  });

  it('a held seek slider is not overwritten by polls; released, the seek lands within 0.5 s', async () => {
    const start = await sliderPoint('#seek', 0.7);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    let held;
    try {
      await page.mouse.move(start.x + 4, start.y, { steps: 2 });
      held = await sliderValue('#seek');
      assert.ok(held > 20, `the slider moved to ${held}`);
      await pollsAnswered(3);
      assert.equal(await sliderValue('#seek'), held, 'polls left the held slider alone');
      assert.equal(seconds(await text('#position')), Math.floor(held));
      const beforeRelease = await host.state();
      assert.ok(Math.abs(beforeRelease.currentTime - held) > 5, 'the host plays elsewhere meanwhile');
      // Paused first, so the host's position is where the seek put it.
      await host.json('/api/cmd', { action: 'pause_main' });
    } finally {
      await page.mouse.up();
    }
    const landed = await waitFor(async () => {
      const state = await host.state();
      return Math.abs(state.currentTime - held) <= 0.5 ? state : null;
    }, { what: `the host position near ${held}` });
    assert.equal(landed.mainPlaying, false);
    await waitFor(async () => seconds(await text('#position')) === Math.floor(held), { what: 'the page position' });
  });

  it('a cut tap plays the cut and marks it', async () => {
    await tap('[data-cut-index="1"]');
    await waitFor(async () => {
      const state = await host.state();
      return state.activeSegment === 1 && state.mainPlaying === true;
    }, { what: 'cut 1 active' });
    await waitFor(() => page.$eval('[data-cut-index="1"]', (node) => node.classList.contains('active')),
                  { what: 'the cut marked active' });
    assert.equal(await isDisabled('#cut-stop'), false);
    assert.equal(await text('#deck-state'), 'Cut läuft');
    await screenshot('phone-cut-active', PHONE);
    await screenshot('tablet-cut-active', TABLET);
  });

  it('the volume slider sets volMain', async () => {
    const from = await sliderPoint('#vol-main', 0.3);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    try {
      await page.mouse.move(from.x + 6, from.y, { steps: 3 });
    } finally {
      await page.mouse.up();
    }
    const value = await sliderValue('#vol-main');
    assert.ok(value > 20 && value < 45, `the slider moved to ${value}`);
    await waitFor(async () => (await host.state()).volMain === value, { what: `volMain ${value}` });
    await pollsAnswered(2);
    assert.equal(await text('#vol-main-value'), `${value} %`);
  });

  it('the open page counts as an online remote but is not listed', async () => {
    const remotes = await waitFor(async () => {
      const answer = await host.json('/api/remotes');
      return answer.remoteOnlineCount === 1 ? answer : null;
    }, { what: 'one remote online' });
    assert.deepEqual(remotes.remotes, []);
  });

  // A page that stops polling drops out of the host's count after 5 s: that is how long a hidden
  // tab is watched here.
  it('a hidden tab does not poll; shown again, it polls at once', async () => {
    const setVisibility = (state) => page.evaluate((value) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => value });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
    // Hidden while a poll is on its way: its answer must not schedule the next one.
    await holdPolls();
    await setVisibility('hidden');
    await releasePolls();
    await waitFor(() => polls.open.size === 0, { what: 'the last poll to end' });
    const startedWhenHidden = polls.started;
    await waitFor(async () => (await host.json('/api/remotes')).remoteOnlineCount === 0,
                  { what: 'the hidden page to drop out of the count' });
    assert.equal(polls.started, startedWhenHidden, 'no poll while hidden');
    await setVisibility('visible');
    await waitFor(async () => (await host.json('/api/remotes')).remoteOnlineCount === 1,
                  { timeoutMs: 2000, what: 'the page to poll again' });
  });

  it('a master set from the host shows the banner, and play changes nothing', async () => {
    await host.json('/api/cmd', { action: 'pause_main' });
    await waitFor(async () => (await text('#play-pause-text')) === 'Abspielen', { what: 'the play button' });

    // Polls wait while the master is set, so the page still offers play and the host refuses it.
    await holdPolls();
    await host.json('/api/remote_profile', { cid: 'r1', role: 'master' });
    assert.equal(await isDisabled('#play-pause'), false);
    await tap('#play-pause');
    await waitFor(async () => !(await isHidden('#master-banner')), { what: 'the banner after a 423' });
    await releasePolls();

    await pollsAnswered(2);
    assert.equal(await isHidden('#master-banner'), false, 'the state document keeps the banner');
    assert.equal(await isDisabled('#play-pause'), true);
    assert.equal(await isDisabled('#vol-main'), true);
    assert.equal(await page.$eval('[data-cut-index="0"]', (node) => node.disabled), true);
    const state = await host.state();
    assert.equal(state.masterRemoteId, 'r1');
    assert.equal(state.mainPlaying, false, 'play changed nothing');
    await screenshot('phone-master', PHONE);

    await host.json('/api/remote_profile', { cid: 'r1', role: 'follower' });
    await waitFor(async () => (await isHidden('#master-banner')) && !(await isDisabled('#play-pause')),
                  { what: 'control back after the master is cleared' });
  });

  it('beside a remote program: both are counted, the program is listed, and made master it brings the banner',
     async () => {
    const remote = new KvoRemoteApp(APP_PATH);
    remote.seedRemote('Tablet 1', host.url);
    try {
      await remote.start();
      const tablet = await waitFor(async () => {
        const answer = await host.json('/api/remotes');
        const entry = answer.remotes.find((item) => item.name === 'Tablet 1' && item.online === true);
        return entry && answer.remoteOnlineCount === 2 ? entry : null;
      }, { timeoutMs: 60000, what: 'the remote listed and the page counted beside it' });
      const online = (await host.json('/api/remotes')).remotes.filter((item) => item.online === true);
      assert.deepEqual(online.map((item) => item.name), ['Tablet 1'], 'the page itself is not listed');

      await host.json('/api/remote_profile', { cid: tablet.id, role: 'master' });
      await waitFor(async () => !(await isHidden('#master-banner')), { what: 'the banner for the program' });
      assert.equal(await isDisabled('#play-pause'), true);
      await host.json('/api/remote_profile', { cid: tablet.id, role: 'follower' });
      await waitFor(async () => (await isHidden('#master-banner')) && !(await isDisabled('#play-pause')),
                    { what: 'control back after the master is cleared' });
    } finally {
      const code = await remote.stop();
      const failures = remote.failureLines();
      remote.remove();
      assert.equal(code, 0, `the remote program ends cleanly:\n${remote.output}`);
      assert.deepEqual(failures, [], 'the remote program logged no failure');
    }
  });

  it('a file of the library opened in the browser runs no script', async () => {
    const probe = await browser.newPage();
    const response = await probe.goto(`${host.url}/TeamIcons/probe.svg`, { waitUntil: 'load' });
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['content-security-policy'], "sandbox; default-src 'none'");
    const ran = await probe.evaluate(() => document.documentElement.getAttribute('data-ran'));
    await probe.close();
    assert.equal(ran, null, 'the script did not run');
    assert.equal((await host.state()).teams.length, 3);
  });

  it('the host stopped shows the offline banner; restarted, the page recovers', async () => {
    assert.equal(await host.stop(), 0);
    await waitFor(async () => !(await isHidden('#offline-banner')), { what: 'the offline banner' });
    assert.equal(await text('#connection-text'), 'Offline');
    assert.equal(await isDisabled('#play-pause'), true);
    await screenshot('phone-offline', PHONE);

    await host.start();
    // The server answers before the teams are loaded; the page follows once they are.
    await waitFor(async () => (await isHidden('#offline-banner')) && (await text('#deck-team')) === 'Rote Funken',
                  { timeoutMs: 20000, what: 'the page to recover' });
    assert.equal(await text('#connection-text'), 'Verbunden');
    assert.equal(await isDisabled('#play-pause'), false);
  });

  it('polls one at a time, and every request stays on the host with remote=1 on its routes', async () => {
    const counted = await page.evaluate(() => window.kvoPollCount);
    assert.ok(polls.started > 10 && counted.overlapping.length === 0,
              `${polls.started} polls; begun while another was open: ${counted.overlapping.join(', ')}`);
    assert.ok(requests.length > 0);
    for (const url of requests) {
      const parsed = new URL(url);
      assert.equal(parsed.origin, host.url, url);
      if (parsed.pathname.startsWith('/api/')) {
        assert.equal(parsed.searchParams.get('remote'), '1', url);
        assert.equal(parsed.searchParams.has('cid'), false, url);
      }
    }
    assert.ok(requests.some((url) => url.includes('/api/cmd?remote=1')));
  });
});
