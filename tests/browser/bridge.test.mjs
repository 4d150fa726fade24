// The command bridge script in Chromium: what it sends for JSON and raw-bytes arguments, and how it
// settles on each kind of answer. Chromium cannot fetch ipc://, so every call takes the HTTP form.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { BRIDGE_JS, launchBrowser } from './support.mjs';

let browser;
let page;
let answer; // what the route answers next: { status, body } or 'abort'
let seen; // what the route received last

before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.addInitScript({ path: BRIDGE_JS });
  await page.route('http://orvel.localhost/**', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html><title>bridge</title>' }),
  );
  await page.route('http://ipc.localhost/**', (route) => {
    const request = route.request();
    seen = {
      path: new URL(request.url()).pathname,
      type: request.headers()['content-type'],
      body: request.postDataBuffer(),
    };
    if (answer === 'abort') return route.abort();
    return route.fulfill({ status: answer.status, contentType: 'application/json', body: answer.body });
  });
  await page.goto('http://orvel.localhost/index.html');
});
after(() => browser?.close());

/** Invokes a command in the page; the promise's outcome comes back as {ok} or {err}. */
function invoke(command, args) {
  return page.evaluate(
    ([command, args, bytes]) =>
      window.__ORVEL_BRIDGE__.invoke(command, bytes ? new Uint8Array(args) : args).then(
        (ok) => ({ ok }),
        (err) => ({ err }),
      ),
    [command, args instanceof Uint8Array ? [...args] : args, args instanceof Uint8Array],
  );
}

test('sends the argument object as JSON to the percent-encoded command', async () => {
  answer = { status: 200, body: '{"allowed":true,"reason":null}' };
  assert.deepEqual(await invoke('plugin:app|version', { appId: 'a b' }), { ok: { allowed: true, reason: null } });
  assert.equal(seen.path, '/plugin%3Aapp%7Cversion');
  assert.equal(seen.type, 'application/json');
  assert.equal(seen.body.toString(), '{"appId":"a b"}');

  await invoke('identity_get');
  assert.equal(seen.body.toString(), '{}', 'no arguments are an empty object');
});

test('sends raw bytes as they are', async () => {
  answer = { status: 200, body: 'null' };
  assert.deepEqual(await invoke('app_import', new Uint8Array([0, 255, 10])), { ok: null });
  assert.equal(seen.type, 'application/octet-stream');
  assert.deepEqual([...seen.body], [0, 255, 10]);
});

test('settles on each kind of answer', async () => {
  const cases = [
    [{ status: 400, body: '"Command nope not found"' }, { err: 'Command nope not found' }],
    [{ status: 400, body: '{"kind":"not_found","message":"gone"}' }, { err: { kind: 'not_found', message: 'gone' } }],
    [{ status: 500, body: 'boom' }, { err: 'IPC call c failed with status 500: boom' }],
    [{ status: 200, body: 'not json' }, { err: 'IPC call c answered with status 200 and a body that is not JSON' }],
    [{ status: 400, body: '' }, { err: 'IPC call c answered with status 400 and a body that is not JSON' }],
  ];
  for (const [reply, outcome] of cases) {
    answer = reply;
    assert.deepEqual(await invoke('c', {}), outcome, JSON.stringify(reply));
  }
});

test('rejects with a text when neither address can be reached', async () => {
  answer = 'abort';
  const { err } = await invoke('apps_list', {});
  assert.match(err, /^IPC call apps_list could not be sent: /);
});
