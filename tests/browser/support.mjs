// Support for the browser tests: a command harness process per test, Debian's Chromium driven by
// playwright-core, the built page served under its content security policy with the bridge injected,
// and the bridge's HTTP form routed to the harness.
//
// Environment: ORVEL_UI_DIST (the built page), ORVEL_IPC_HARNESS (the harness program),
// ORVEL_SCREENSHOT_DIR (where views are captured), ORVEL_BRIDGE_JS (the injected bridge).
import { spawn } from 'node:child_process';
import { createHash, createPrivateKey, randomUUID, sign } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const here = new URL('.', import.meta.url).pathname;
const DIST = process.env.ORVEL_UI_DIST ?? join(here, '../../build/ui/dist');
const HARNESS = process.env.ORVEL_IPC_HARNESS ?? join(here, '../../build/bin/orveldeveloper-ipc-harness');
export const BRIDGE_JS = process.env.ORVEL_BRIDGE_JS ?? join(here, '../../platform/webview/bridge.js');
const SCREENSHOTS = process.env.ORVEL_SCREENSHOT_DIR ?? join(here, '../../build/tests/browser/screenshots');

const PAGE_ORIGIN = 'http://orvel.localhost';
const CONFIGURED_POLICY =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self'; " +
  'connect-src ipc: http://ipc.localhost';

/** A folder that stands for the operator's home and keychain, removed by `remove`. */
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'orvel-browser-'));
  const home = join(root, 'home');
  const keychain = join(root, 'keychain');
  mkdirSync(home);
  mkdirSync(keychain);
  return { root, home, keychain, remove: () => rmSync(root, { recursive: true, force: true }) };
}

export function dataFolder(home) {
  return join(home, 'Library/Application Support/com.orvel.developer');
}

/** The harness program: one {"cmd","args"} line in, one {"ok"} or {"err"} line out, in order. */
export class Harness {
  constructor(place) {
    this.process = spawn(HARNESS, [], {
      env: { ...process.env, HOME: place.home, ORVEL_TEST_KEYCHAIN_DIR: place.keychain },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    this.waiting = [];
    /** Every command sent, in order, with its arguments. */
    this.requests = [];
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    createInterface({ input: this.process.stdout }).on('line', (line) => this.waiting.shift()?.resolve(line));
    this.process.on('exit', (code) => {
      for (const w of this.waiting.splice(0)) w.reject(new Error(`harness ended (${code}) before answering`));
    });
  }

  /** Sends one command; resolves with {ok: <result JSON text>} or {err: <error JSON text>}. */
  send(cmd, args) {
    this.requests.push({ cmd, args });
    return new Promise((resolve, reject) => {
      this.waiting.push({
        resolve: (line) => {
          // The answer's value is inserted verbatim; cut it out rather than re-encode it.
          const ok = line.startsWith('{"ok":');
          if (!ok && !line.startsWith('{"err":')) return reject(new Error(`harness answered ${line}`));
          resolve(ok ? { ok: line.slice(6, -1) } : { err: line.slice(7, -1) });
        },
        reject,
      });
      this.process.stdin.write(JSON.stringify({ cmd, args }) + '\n');
    });
  }

  /** Sends one command and resolves with its parsed result; rejects with its parsed error value. */
  async call(cmd, args = {}) {
    const answer = await this.send(cmd, args);
    if ('err' in answer) throw JSON.parse(answer.err);
    return JSON.parse(answer.ok);
  }

  sent(cmd) {
    return this.requests.filter((r) => r.cmd === cmd).map((r) => r.args);
  }

  async stop() {
    this.process.stdin.end();
    return this.exited;
  }
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/** The built page's files by request path, and the policy header of its HTML page. */
function loadDist() {
  const files = new Map();
  const walk = (folder, prefix) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      if (entry.isDirectory()) walk(join(folder, entry.name), `${prefix}${entry.name}/`);
      else files.set(`/${prefix}${entry.name}`, readFileSync(join(folder, entry.name)));
    }
  };
  walk(DIST, '');
  const script = [...files.keys()].find((path) => path.endsWith('.js'));
  const hash = createHash('sha256').update(files.get(script)).digest('base64');
  return { files, policy: `${CONFIGURED_POLICY}; script-src 'self' 'sha256-${hash}'` };
}

const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

/**
 * Opens the console page in a fresh browser context, its commands answered by `harness`.
 * `hold(cmd)`, when given, is awaited before a command is passed on: a test's chance to hold or
 * act before an answer.
 */
export async function openConsole(browser, harness, { hold } = {}) {
  const { files, policy } = loadDist();
  const context = await browser.newContext({ viewport: { width: 1220, height: 800 } });
  const page = await context.newPage();
  const faults = [];
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) faults.push(`policy: ${message.text()}`);
  });

  await page.addInitScript({ path: BRIDGE_JS });
  await page.route(`${PAGE_ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    const file = files.has(path) ? path : '/index.html';
    const type = CONTENT_TYPES[file.slice(file.lastIndexOf('.'))];
    const headers = { 'Content-Type': type };
    if (type === 'text/html') headers['Content-Security-Policy'] = policy;
    return route.fulfill({ status: 200, headers, body: files.get(file) });
  });
  await page.route('http://ipc.localhost/**', async (route) => {
    const request = route.request();
    const cmd = decodeURIComponent(new URL(request.url()).pathname.slice(1));
    const args = JSON.parse(request.postData() ?? '{}');
    if (hold) await hold(cmd, args);
    const answer = await harness.send(cmd, args);
    const ok = 'ok' in answer;
    return route.fulfill({
      status: ok ? 200 : 400,
      headers: { 'Content-Type': 'application/json' },
      body: ok ? answer.ok : answer.err,
    });
  });

  await page.goto(`${PAGE_ORIGIN}/index.html`);
  return {
    page,
    faults,
    close: () => context.close(),
    /** Captures the window as it stands into the screenshot folder. */
    shot: async (name) => {
      mkdirSync(SCREENSHOTS, { recursive: true });
      await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`), animations: 'disabled' });
    },
  };
}

/** Changes the name inside the first stored manifest, so that its signature no longer holds. */
export function alterFirstStoredManifest(home) {
  const path = join(dataFolder(home), 'apps.json');
  const records = JSON.parse(readFileSync(path, 'utf8'));
  records[0].signed_manifest.manifest.name += ' altered';
  writeFileSync(path, JSON.stringify(records, null, 2));
}

const KEYCHAIN_SERVICE = 'com.orvel.developer.operator-keys';
// The fixed DER opening of a PKCS #8 Ed25519 private key; the 32-byte seed follows it.
const ED25519_PKCS8_OPENING = Buffer.from('302e020100300506032b657004220420', 'hex');

/** Canonical JSON of a fixture record: members in key order, no whitespace. Enough for the fixtures'
 *  ASCII texts and integers; texts that would need composing or other escapes are not met here. */
function canonicalJson(value) {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (value === null || typeof value !== 'object') return JSON.stringify(value);
  const members = Object.keys(value).sort().map((key) => `${JSON.stringify(key)}:${canonicalJson(value[key])}`);
  return `{${members.join(',')}}`;
}

/** Signs a record as the console does, with its key of `role` ("signing-authority" or "owner") read from
 *  the test keychain; the signature as lower-case hexadecimal text. */
function signAs(place, role, record) {
  const folder = join(place.keychain, KEYCHAIN_SERVICE);
  const account = readdirSync(folder).find((name) => name.endsWith(`:${role}`));
  const seed = Buffer.from(readFileSync(join(folder, account), 'utf8'), 'hex');
  const key = createPrivateKey({ key: Buffer.concat([ED25519_PKCS8_OPENING, seed]), format: 'der', type: 'pkcs8' });
  return sign(null, Buffer.from(canonicalJson(record)), key).toString('hex');
}

/** The JSON text of a manifest signed by the console's signing authority, as a manifest signed elsewhere
 *  with the same key would arrive: an app of the operator's tenant and workspace, version 1.0. */
export function signedManifestText(place, identity, { name, extension_target, declared_capabilities }) {
  const manifest = {
    app_id: randomUUID(),
    tenant_id: identity.tenant_id,
    workspace_id: identity.workspace_id,
    name,
    extension_target,
    manifest_version: { major: 1, minor: 0 },
    declared_capabilities,
    created_at: '2026-03-01T08:05:09Z',
  };
  return JSON.stringify({ manifest, key_id: randomUUID(), signature: signAs(place, 'signing-authority', manifest) });
}

/** Moves the validity of the first stored grant to the given times and signs it again with the owner key,
 *  so that it stays a good grant of another time. Stop the harness first; a new one reads it. */
export function moveFirstStoredGrant(place, { issued_at, expires_at }) {
  const path = join(dataFolder(place.home), 'grants.json');
  const records = JSON.parse(readFileSync(path, 'utf8'));
  const { signed } = records[0];
  Object.assign(signed.claims, { issued_at, not_before: issued_at, expires_at });
  signed.signature = signAs(place, 'owner', signed.claims);
  Object.assign(records[0], { issued_at, expires_at });
  writeFileSync(path, JSON.stringify(records, null, 2));
}

/** A gate that a route can wait on until the test opens it. */
export function gate() {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  return { opened, open };
}
