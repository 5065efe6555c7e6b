// The two lists of the page, built from the state document with text nodes only (names come from
// other devices and are never read as markup).
import { cutRangeText } from './remote_format.js';

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) {
    node.className = className;
  }
  if (text !== undefined) {
    node.textContent = text;
  }
  return node;
}

// A list that is rebuilt only when what it shows changed, so the row under a finger stays while
// polls come in.
export class ListView {
  constructor(list, empty) {
    this.list = list;
    this.empty = empty;
    this.signature = null;
  }

  show(signature, rows) {
    if (signature === this.signature) {
      return;
    }
    this.signature = signature;
    this.list.replaceChildren(...rows.map((row) => {
      const item = element('li');
      item.append(row);
      return item;
    }));
    this.empty.hidden = rows.length > 0;
  }
}

// The teams of the document that are objects with an id.
export function teamsOf(state) {
  const teams = Array.isArray(state.teams) ? state.teams : [];
  return teams
    .filter((team) => team !== null && typeof team === 'object' && String(team.id ?? '').trim() !== '')
    .map((team) => ({
      id: String(team.id),
      name: String(team.name ?? '').trim() || 'Team ohne Namen',
      category: String(team.category ?? '').trim(),
      segments: Array.isArray(team.segments)
        ? team.segments.filter((cut) => cut !== null && typeof cut === 'object')
        : [],
    }));
}

// The team picker at the top of the deck: one option per team, rebuilt only when the teams or the
// current one changed, so an open picker is not closed by polls. Without a current team it shows a
// placeholder that cannot be chosen.
export class TeamPicker {
  constructor(select, onSelect) {
    this.select = select;
    this.signature = null;
    select.addEventListener('change', () => {
      // The next render shows what the host has chosen, whether it followed or not.
      this.signature = null;
      if (select.value !== '') {
        onSelect(select.value);
      }
    });
  }

  show(teams, currentId, disabled) {
    this.select.disabled = disabled || teams.length === 0;
    const signature = JSON.stringify([teams.map((t) => [t.id, t.name, t.category]), currentId]);
    if (signature === this.signature) {
      return;
    }
    this.signature = signature;
    const options = teams.map((team) => {
      const option = element('option', '', team.category ? `${team.name} · ${team.category}` : team.name);
      option.value = team.id;
      return option;
    });
    if (!teams.some((team) => team.id === currentId)) {
      const placeholder = element('option', '', teams.length > 0 ? 'Team wählen …' : 'Keine Teams');
      placeholder.value = '';
      placeholder.disabled = true;
      options.unshift(placeholder);
    }
    this.select.replaceChildren(...options);
    this.select.value = teams.some((team) => team.id === currentId) ? currentId : '';
  }
}

export function teamRow(team, current, disabled, onSelect) {
  const row = element('button', current ? 'row current' : 'row');
  row.type = 'button';
  row.dataset.teamId = team.id;
  row.disabled = disabled;
  row.setAttribute('aria-pressed', current ? 'true' : 'false');
  const main = element('span', 'row-main');
  main.append(element('span', 'row-title', team.name),
              element('span', 'row-sub', team.category || 'Ohne Kategorie'));
  row.append(main);
  if (current) {
    row.append(element('span', 'row-badge', 'Aktuell'));
  }
  row.addEventListener('click', () => onSelect(team.id));
  return row;
}

export function cutRow(cut, index, active, disabled, onPlay) {
  const row = element('button', active ? 'row active' : 'row');
  row.type = 'button';
  row.dataset.cutIndex = String(index);
  row.disabled = disabled;
  row.setAttribute('aria-pressed', active ? 'true' : 'false');
  // Numbers alternate blue and green as on the host, the first one blue.
  row.append(element('span', index % 2 === 1 ? 'cut-number even' : 'cut-number', String(index + 1)));
  const main = element('span', 'row-main');
  main.append(element('span', 'row-title', String(cut.name ?? '').trim() || `Cut ${index + 1}`),
              element('span', 'row-sub', cutRangeText(cut)));
  row.append(main);
  if (active) {
    row.append(element('span', 'row-badge', 'Läuft'));
  }
  row.addEventListener('click', () => onPlay(index));
  return row;
}
