// The built program as a host on loopback for the browser tests, started like every test host: a
// fresh home in a temporary folder with player mode in its preferences, offscreen, no LAN
// discovery, the server on 127.0.0.1 and a port that was free a moment ago.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

// Polls check() until it returns a truthy value or the deadline passes; returns that value.
export async function waitFor(check, { timeoutMs = 10000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) {
        return last;
      }
    } catch (error) {
      last = error;
    }
    if (Date.now() >= deadline) {
      throw new Error(`Timed out after ${timeoutMs} ms waiting for ${what} (last: ${String(last)})`);
    }
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

export function freeLoopbackPort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// A 16-bit mono WAV file of a quiet sine tone.
export function sineWav(seconds, frequency, sampleRate = 22050) {
  const frames = Math.round(seconds * sampleRate);
  const data = Buffer.alloc(frames * 2);
  for (let i = 0; i < frames; i += 1) {
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * frequency * i) / sampleRate) * 6000), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

function writeFile(path, content) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, content);
}

export class KvoHost {
  constructor(appPath) {
    this.appPath = appPath;
    this.home = mkdtempSync(join(tmpdir(), 'kvo-web-'));
    this.port = 0;
    this.process = null;
    this.output = '';
  }

  get url() {
    return `http://127.0.0.1:${this.port}`;
  }

  // The log lines that say the program is ready for a test (the main tracks are held in memory only
  // after the current team's count track was looked at).
  get readyLines() {
    return ['Korvanto ist bereit', 'Hauptlieder im Arbeitsspeicher'];
  }

  // Writes the local state (teams, current team) and media files relative to the library folder.
  seed(state, media) {
    writeFile(join(this.home, 'roaming/trelmon/kvo_app/kvo_preferences.json'),
              JSON.stringify({ 'mirel.kvo_app_mode': 'player' }));
    writeFile(join(this.home, 'local/Korvanto/data/studio_config.json'), JSON.stringify(state));
    for (const [relative, bytes] of Object.entries(media)) {
      writeFile(join(this.home, 'local/Korvanto/library', relative), bytes);
    }
  }

  // Starts the program (on the same port again after a stop) and waits until it is ready, has
  // loaded the current team's tracks (the seeded teams have no count track, so that load ends with
  // its log line) and has read all main tracks into memory: a host ended while a track still loads
  // can trip over its own shutdown, which is not what these tests look at.
  async start() {
    if (this.port === 0) {
      this.port = await freeLoopbackPort();
    }
    const env = {
      ...process.env,
      APPDATA: join(this.home, 'roaming'),
      LOCALAPPDATA: join(this.home, 'local'),
      XDG_CONFIG_HOME: join(this.home, 'config'),
      QT_QPA_PLATFORM: 'offscreen',
      QT_QUICK_BACKEND: 'software',
      KVO_LAN_SCAN_HOSTS: '',
      KVO_SERVER_BIND: '127.0.0.1',
      KVO_SERVER_PORT: String(this.port),
      KVO_NATIVE_INTRO_PLAYED: '1',
    };
    delete env.KVO_REMOTE_APK_PATH;
    const child = spawn(this.appPath, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.process = child;
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    child.exited = exited;
    const collect = (chunk) => { this.output += chunk.toString('utf8'); };
    child.stdout.on('data', collect);
    child.stderr.on('data', collect);
    const startedAt = this.output.length;
    await waitFor(() => {
      if (child.exitCode !== null || child.signalCode !== null) {
        throw new Error(`kvo_app ended early:\n${this.output}`);
      }
      const output = this.output.slice(startedAt);
      return this.readyLines.every((line) => output.includes(line));
    }, { timeoutMs: 90000, what: 'the program to be ready' });
  }

  // Ends the program with SIGTERM and waits for it; returns its exit code.
  async stop() {
    const child = this.process;
    if (!child) {
      return 0;
    }
    this.process = null;
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
    }
    const { code } = await child.exited;
    return code;
  }

  // The page's log lines that report a failure.
  failureLines() {
    return this.output.split('\n')
      .filter((line) => line.startsWith('Korvanto: ['))
      .filter((line) => line.includes('konnte nicht') || line.includes('fehlgeschlagen'));
  }

  async json(path, body) {
    const response = await fetch(`${this.url}${path}`, body === undefined ? {} : {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (response.status !== 200) {
      throw new Error(`${path}: status ${response.status}`);
    }
    return response.json();
  }

  // The state document as the test sees it: no cid, cname or remote=1, so the test is not registered.
  state() {
    return this.json(`/api/state?t=${Date.now()}`);
  }

  remove() {
    rmSync(this.home, { recursive: true, force: true });
  }
}

// The program in remote mode beside a host: its own home, with a name and the host's address saved,
// so it connects by itself. It serves nothing; its port is only kept free.
export class KvoRemoteApp extends KvoHost {
  seedRemote(name, hostUrl) {
    writeFile(join(this.home, 'roaming/trelmon/kvo_app/kvo_preferences.json'), JSON.stringify({
      'mirel.kvo_app_mode': 'remote',
      'mirel.kvo_remote_name': name,
      'mirel.kvo_remote_last_server_url': hostUrl,
    }));
  }

  get readyLines() {
    return ['Hauptansicht geladen'];
  }
}
