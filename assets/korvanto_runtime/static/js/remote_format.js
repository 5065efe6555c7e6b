// Texts and lenient number reading for the web remote page.

// A number from a number or a numeric text; the fallback for anything else.
export function readNumber(value, fallback) {
  if (typeof value === 'number') {
    return Number.isFinite(value) ? value : fallback;
  }
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : fallback;
  }
  return fallback;
}

// Seconds as m:ss, or h:mm:ss from an hour on; negative and unreadable values as 0:00.
export function formatTime(seconds) {
  const total = Math.max(0, Math.floor(readNumber(seconds, 0)));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = String(total % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${rest}` : `${minutes}:${rest}`;
}

// The range of a cut: "0:12 – 0:45", or "0:12 – Ende" for a cut that runs to the end of the track.
export function cutRangeText(cut) {
  const start = formatTime(readNumber(cut.start, 0));
  const end = readNumber(cut.end, null);
  return `${start} – ${end === null ? 'Ende' : formatTime(end)}`;
}

// A volume as "80 %".
export function volumeText(value) {
  return `${Math.round(readNumber(value, 0))} %`;
}
