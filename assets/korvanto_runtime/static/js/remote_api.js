// The host's routes the page uses. Every request carries remote=1, so the host registers the page
// by its address; the page sends no id or name of its own.

const REQUEST_TIMEOUT_MS = 4000;

async function request(url, options) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
  try {
    return await fetch(url, { ...options, cache: 'no-store', signal: controller.signal });
  } finally {
    clearTimeout(timer);
  }
}

// The state document; throws on a failed request, a status other than 200 or a body that is not
// a JSON object.
export async function fetchPoll() {
  const response = await request(`/api/poll?remote=1&t=${Date.now()}`, { method: 'GET' });
  if (response.status !== 200) {
    throw new Error(`Status ${response.status}`);
  }
  const body = await response.json();
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new Error('Ungültige Antwort');
  }
  return body;
}

// Sends one command {action, ...args}; resolves with the answer's status, throws when the host is
// not reached.
export async function postCommand(action, args = {}) {
  const response = await request('/api/cmd?remote=1', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ action, ...args }),
  });
  return response.status;
}
