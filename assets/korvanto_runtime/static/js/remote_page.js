// The web remote page: polls the host's state document, shows it and sends commands.
import { fetchPoll, postCommand } from './remote_api.js';
import { formatTime, readNumber, volumeText } from './remote_format.js';
import { ControlHolds } from './remote_holds.js';
import { ListView, TeamPicker, cutRow, teamRow, teamsOf } from './remote_view.js';

const POLL_INTERVAL_MS = 500;
const OFFLINE_AFTER_FAILURES = 3;
const TOAST_MS = 3000;
// A seek is reported once the host's position is this close to the target (it plays on meanwhile).
const SEEK_MATCH_SECONDS = 1;

const $ = (id) => document.getElementById(id);
const ui = {
  hostName: $('host-name'),
  connection: $('connection'),
  connectionText: $('connection-text'),
  masterBanner: $('master-banner'),
  offlineBanner: $('offline-banner'),
  deckTeam: $('deck-team'),
  deckCategory: $('deck-category'),
  deckState: $('deck-state'),
  deckError: $('deck-error'),
  position: $('position'),
  duration: $('duration'),
  seek: $('seek'),
  reset: $('reset'),
  playPause: $('play-pause'),
  playPauseText: $('play-pause-text'),
  cutStop: $('cut-stop'),
  volMain: $('vol-main'),
  volMainValue: $('vol-main-value'),
  volCz: $('vol-cz'),
  volCzValue: $('vol-cz-value'),
  toast: $('toast'),
};
const teamList = new ListView($('team-list'), $('teams-empty'));
const teamPicker = new TeamPicker($('team-picker'), (id) => selectTeam(id));
const cutList = new ListView($('cut-list'), $('cuts-empty'));
const holds = new ControlHolds();

const page = {
  doc: null,
  connected: false,
  failures: 0,
  pollsStarted: 0,
  // A command answered 423: the master notice shows until a poll started after it allows control.
  refusedAfterPoll: null,
};

// --- polling: one request at a time, every 500 ms while the tab is visible ---

let pollTimer = null;
let polling = false;
let pollAgain = false;

function visible() {
  return document.visibilityState !== 'hidden';
}

function schedulePoll(delayMs) {
  clearTimeout(pollTimer);
  pollTimer = visible() ? setTimeout(poll, delayMs) : null;
}

function requestPoll() {
  if (polling) {
    pollAgain = true;
  } else {
    schedulePoll(0);
  }
}

async function poll() {
  pollTimer = null;
  if (polling) {
    pollAgain = true;
    return;
  }
  polling = true;
  const number = ++page.pollsStarted;
  try {
    const doc = await fetchPoll();
    page.doc = doc;
    page.connected = true;
    page.failures = 0;
    if (page.refusedAfterPoll !== null && number > page.refusedAfterPoll && doc.remoteControlAllowed !== false) {
      page.refusedAfterPoll = null;
    }
  } catch {
    page.failures += 1;
  } finally {
    polling = false;
    render();
    const delay = pollAgain ? 0 : POLL_INTERVAL_MS;
    pollAgain = false;
    schedulePoll(delay);
  }
}

document.addEventListener('visibilitychange', () => {
  if (visible()) {
    requestPoll();
  } else {
    clearTimeout(pollTimer);
    pollTimer = null;
  }
});

// --- commands ---

let toastTimer = null;

function showToast(text) {
  ui.toast.textContent = text;
  ui.toast.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { ui.toast.hidden = true; }, TOAST_MS);
}

async function command(action, args = {}) {
  if (locked()) {
    return;
  }
  try {
    const status = await postCommand(action, args);
    if (status === 423) {
      page.refusedAfterPoll = page.pollsStarted;
      render();
    } else if (status !== 200) {
      showToast(`Der Host hat den Befehl nicht ausgeführt (Status ${status}).`);
    }
  } catch {
    showToast('Der Host ist gerade nicht erreichbar.');
  }
  requestPoll();
}

// Sends the newest value of a control, one request at a time, so the last value sent is the one
// the host keeps.
function latestValueSender(send) {
  let busy = false;
  let pending;
  return async (value) => {
    if (busy) {
      pending = value;
      return;
    }
    busy = true;
    try {
      await send(value);
      while (pending !== undefined) {
        const next = pending;
        pending = undefined;
        await send(next);
      }
    } finally {
      busy = false;
    }
  };
}

// --- state of the controls ---

function offline() {
  return page.failures >= OFFLINE_AFTER_FAILURES;
}

function masterBlocked() {
  return (page.doc !== null && page.doc.remoteControlAllowed === false) || page.refusedAfterPoll !== null;
}

function locked() {
  return !page.connected || offline() || masterBlocked();
}

function currentTeam() {
  const doc = page.doc ?? {};
  const id = doc.currentId === null || doc.currentId === undefined ? '' : String(doc.currentId);
  return teamsOf(doc).find((team) => team.id === id) ?? null;
}

function setSlider(slider, value, max) {
  slider.max = String(max);
  slider.value = String(value);
  const fill = max > 0 ? Math.min(100, Math.max(0, (Number(slider.value) / max) * 100)) : 0;
  slider.style.setProperty('--fill', `${fill}%`);
}

function render() {
  const doc = page.doc ?? {};
  const isOffline = offline();
  const isLocked = locked();
  const team = currentTeam();

  ui.hostName.textContent = String(doc.hostName ?? '').trim() || 'Korvanto';
  const connection = isOffline ? 'offline' : page.connected ? 'online' : 'connecting';
  ui.connection.dataset.state = connection;
  ui.connectionText.textContent =
    { offline: 'Offline', online: 'Verbunden', connecting: 'Verbinde …' }[connection];
  ui.offlineBanner.hidden = !isOffline;
  ui.masterBanner.hidden = !masterBlocked();

  // Main deck.
  const playing = doc.mainPlaying === true;
  const activeCut = Math.round(readNumber(doc.activeSegment, -1));
  const duration = Math.max(0, readNumber(doc.duration, 0));
  const position = holds.shown('seek', Math.min(duration, Math.max(0, readNumber(doc.currentTime, 0))));
  ui.deckTeam.textContent = team ? team.name : 'Kein Team ausgewählt';
  ui.deckCategory.textContent = team ? team.category : '';
  // Why the host cannot play the team's track: shown instead of the ready state, and play is off.
  const trackError = playing ? '' : String(doc.mainTrackError ?? '').trim();
  const deckState = playing ? (activeCut >= 0 ? 'Cut läuft' : 'Läuft') : position > 0 ? 'Pausiert' : 'Bereit';
  ui.deckState.textContent = deckState;
  ui.deckState.dataset.state = playing ? 'playing' : 'idle';
  ui.deckState.hidden = trackError !== '';
  ui.deckError.textContent = trackError;
  ui.deckError.hidden = trackError === '';
  ui.position.textContent = formatTime(position);
  ui.duration.textContent = formatTime(duration);
  setSlider(ui.seek, position, duration);
  const deckLocked = isLocked || team === null;
  ui.seek.disabled = deckLocked || duration <= 0;
  ui.reset.disabled = deckLocked;
  ui.playPause.disabled = deckLocked || trackError !== '';
  ui.playPause.dataset.playing = playing ? 'true' : 'false';
  ui.playPauseText.textContent = playing ? 'Pause' : 'Abspielen';

  // Cuts of the current team.
  const cuts = team ? team.segments : [];
  ui.cutStop.disabled = isLocked || activeCut < 0;
  cutList.show(JSON.stringify([team?.id, cuts.map((c) => [c.name, c.start, c.end]), activeCut, isLocked]),
               cuts.map((cut, index) => cutRow(cut, index, index === activeCut, isLocked, playCut)));

  // Volumes.
  const volMain = holds.shown('volMain', readNumber(doc.volMain, 0));
  const volCz = holds.shown('volCz', readNumber(doc.volCz, 0));
  setSlider(ui.volMain, volMain, 100);
  setSlider(ui.volCz, volCz, 100);
  ui.volMainValue.textContent = volumeText(volMain);
  ui.volCzValue.textContent = volumeText(volCz);
  ui.volMain.disabled = isLocked;
  ui.volCz.disabled = isLocked;

  // Teams.
  const teams = teamsOf(doc);
  teamList.show(JSON.stringify([teams.map((t) => [t.id, t.name, t.category]), team?.id, isLocked]),
                teams.map((t) => teamRow(t, t.id === team?.id, isLocked, selectTeam)));
  teamPicker.show(teams, team?.id ?? '', isLocked);
}

// --- user actions ---

function selectTeam(id) {
  command('select_team', { id });
}

function playCut(index) {
  command('play_cut', { index });
}

ui.playPause.addEventListener('click', () => {
  command(page.doc?.mainPlaying === true ? 'pause_main' : 'play_main');
});
ui.reset.addEventListener('click', () => command('reset_main'));
ui.cutStop.addEventListener('click', () => command('stop_cut'));

// A slider: held while pressed and after each value sent; matches tells when the host reports it.
function bindSlider(slider, name, matches, send, sendWhileMoving) {
  slider.addEventListener('pointerdown', () => holds.press(name, Number(slider.value)));
  slider.addEventListener('input', () => {
    holds.move(name, Number(slider.value));
    render();
    if (sendWhileMoving) {
      holds.sent(name, Number(slider.value), matches);
      send(Number(slider.value));
    }
  });
  slider.addEventListener('change', () => {
    holds.lift(name);
    holds.sent(name, Number(slider.value), matches);
    send(Number(slider.value));
  });
}

const sameVolume = (host, sent) => Math.round(host) === Math.round(sent);
bindSlider(ui.seek, 'seek', (host, sent) => Math.abs(host - sent) < SEEK_MATCH_SECONDS,
           (pos) => command('seek_main', { pos }), false);
bindSlider(ui.volMain, 'volMain', sameVolume,
           latestValueSender((val) => command('vol_main', { val, teamId: currentTeam()?.id ?? null })), true);
bindSlider(ui.volCz, 'volCz', sameVolume,
           latestValueSender((val) => command('vol_cz', { val, teamId: currentTeam()?.id ?? null })), true);
for (const type of ['pointerup', 'pointercancel']) {
  window.addEventListener(type, () => {
    for (const name of ['seek', 'volMain', 'volCz']) {
      holds.lift(name);
    }
  });
}

// Controls scrolled into view stop below the sticky top line, whatever it holds at the moment.
const top = document.querySelector('.top');
new ResizeObserver(() => {
  document.documentElement.style.setProperty('--top-height', `${top.offsetHeight}px`);
}).observe(top);

render();
requestPoll();
