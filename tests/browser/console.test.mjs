// The built page in Chromium against the command harness: loading, the identity, creating, granting,
// revoking, checking, importing and removing apps, and the failures the page must show.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { alterFirstStoredManifest, gate, Harness, launchBrowser, makeHome, openConsole } from './support.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

/** Runs `body` against a fresh home, harness and page; `prepare` may call the harness first. */
async function withConsole(body, { prepare, hold } = {}) {
  const place = makeHome();
  let harness = new Harness(place);
  let console_;
  try {
    // A prepare that restarts the harness hands back the new one.
    const restarted = await prepare?.(harness, place);
    if (restarted instanceof Harness) harness = restarted;
    console_ = await openConsole(browser, harness, { hold });
    await body({ ...console_, harness });
    assert.deepEqual(console_.faults, []);
    const unused = harness.requests.filter((r) => r.cmd === 'grants_list' || r.cmd === 'capability_catalog');
    assert.deepEqual(unused, [], 'the page calls neither grants_list nor capability_catalog');
  } finally {
    await console_?.close();
    await harness.stop();
    place.remove();
  }
}

const input = (name, declared_capabilities, extension_target = 'orvelflow_action') => ({
  input: { name, extension_target, declared_capabilities },
});

/** Waits for an element whose whole text is `text`. */
const shown = (page, text) => page.getByText(text, { exact: true }).waitFor();

const button = (page, name) => page.getByRole('button', { name, exact: true });

test('shows "Loading…" until the first load has answered, then the identity', async () => {
  const held = gate();
  await withConsole(
    async ({ page, shot, harness }) => {
      await shown(page, 'Loading…');
      assert.equal(await page.locator('#root').innerText(), 'Loading…');
      await shot('loading');
      held.open();

      await page.getByRole('heading', { name: 'Operator identity' }).waitFor();
      assert.deepEqual(harness.requests.map((r) => r.cmd).sort(), ['apps_list', 'identity_get']);
      const identity = await harness.call('identity_get');
      const pane = page.locator('main');
      for (const value of Object.values(identity)) await pane.getByText(value, { exact: true }).waitFor();
      assert.equal(await page.locator('main p strong').allInnerTexts().then((t) => t.join('|')), 'signing authority|owner');
      assert.equal(await page.locator('main p code').innerText(), 'vizivezover demo');
      await shown(page, 'No developer apps installed yet. Create one, or import a manifest signed elsewhere.');
      await shot('identity');
    },
    { hold: (cmd) => (cmd === 'identity_get' ? held.opened : undefined) },
  );
});

test('creates an app from the form: a blank name is refused, a padded one is sent trimmed', async () => {
  await withConsole(async ({ page, shot, harness }) => {
    await button(page, 'New app').click();
    const submit = button(page, 'Create + sign + install');
    await page.getByLabel('create_sandbox').check();
    await page.getByLabel('generate_sdk').check();
    await shown(page, 'Declared capabilities (2 selected)');
    const name = page.getByPlaceholder('Field Ops Connector');
    await name.fill('   ');
    assert.equal(await submit.isDisabled(), true);
    await name.fill('  Field Ops Connector  ');
    await page.getByRole('combobox').selectOption('orveladmin_cockpit');
    assert.equal(await submit.isEnabled(), true);
    await shot('new-app');
    await name.press('Enter');

    await page.getByRole('heading', { name: 'Field Ops Connector' }).waitFor();
    assert.deepEqual(harness.sent('app_create'), [
      input('Field Ops Connector', ['create_sandbox', 'generate_sdk'], 'orveladmin_cockpit'),
    ]);
    const [app] = await harness.call('apps_list');
    await shown(page, `orveladmin_cockpit · schema 1.0 · installed ${app.installed_at}`);
    await shown(page, app.app_id);
    await shown(page, '0/2 capabilities granted');
    assert.equal(await page.locator('.capability-card').count(), 2);
    await shot('app-detail');
  });
});

test('grants, checks, revokes and re-grants a capability from its card', async () => {
  await withConsole(
    async ({ page, shot, harness }) => {
      await page.getByText('Sandbox app', { exact: true }).click();
      const card = page.locator('.capability-card', { hasText: 'create_sandbox' });
      await card.getByText('Not granted', { exact: true }).waitFor();
      assert.equal(await button(card, 'Revoke').isDisabled(), true);

      await button(card, 'Grant').click();
      await card.getByText('Granted', { exact: true }).waitFor();
      const [grant] = harness.sent('grant_issue');
      assert.equal(grant.input.ttl_seconds, 86400);
      const [{ capability_status }] = await harness.call('apps_list');
      await card.getByText(`expires ${capability_status[0].expires_at}`, { exact: true }).waitFor();
      await button(card, 'Re-grant').waitFor();
      assert.equal(await button(card, 'Revoke').isEnabled(), true);
      await shown(page, '1/2 capabilities granted');

      await button(card, 'Check authorize').click();
      await card.locator('.decision').getByText('ALLOWED', { exact: true }).waitFor();
      assert.equal(await card.locator('.decision').innerText(), 'ALLOWED');
      await shot('capability-granted');

      await button(card, 'Revoke').click();
      await card.getByText('Revoked', { exact: true }).waitFor();
      assert.equal(await card.locator('.decision').count(), 0, 'a change clears the last decision');
      await button(card, 'Grant').waitFor();
      assert.equal(await button(card, 'Revoke').isDisabled(), true);
      await card.getByText(/^expires /).waitFor();
      await button(card, 'Check authorize').click();
      await card.getByText('REFUSED — grant has been revoked', { exact: true }).waitFor();
      await shot('capability-revoked');

      const other = page.locator('.capability-card', { hasText: 'generate_sdk' });
      await button(other, 'Check authorize').click();
      await other
        .getByText(
          'REFUSED — no grant has been issued for capability generate_sdk; absence of a grant is never permission',
          { exact: true },
        )
        .waitFor();

      await card.getByRole('combobox').selectOption({ label: '30 days' });
      await button(card, 'Grant').click();
      await card.getByText('Granted', { exact: true }).waitFor();
      assert.deepEqual(
        harness.sent('grant_issue').map((g) => g.input),
        [86400, 2592000].map((ttl_seconds) => ({ app_id: grant.input.app_id, capability: 'create_sandbox', ttl_seconds })),
      );
    },
    { prepare: (harness) => harness.call('app_create', input('Sandbox app', ['create_sandbox', 'generate_sdk'])) },
  );
});

test('shows an import failure as its message alone and keeps the text', async () => {
  await withConsole(async ({ page, shot, harness }) => {
    await button(page, 'Import manifest').click();
    const submit = button(page, 'Verify + install');
    const text = page.getByRole('textbox');
    await text.fill(' \n ');
    assert.equal(await submit.isDisabled(), true);
    await text.fill('  {"manifest": 1');
    await submit.click();

    const failure = await harness.call('app_import', { signedManifestJson: '  {"manifest": 1' }).catch((e) => e);
    assert.equal(typeof failure.message, 'string');
    await page.locator('.error-box').getByText(failure.message, { exact: true }).waitFor();
    assert.equal(await page.locator('.error-box').innerText(), failure.message);
    assert.equal(await text.inputValue(), '  {"manifest": 1');
    assert.deepEqual(harness.sent('app_import')[0], { signedManifestJson: '  {"manifest": 1' });
    await shot('import-error');
  });
});

test('removing the selected app shows the identity and drops it from the list', async () => {
  await withConsole(
    async ({ page, shot }) => {
      await page.getByText('Doomed app', { exact: true }).click();
      await button(page, 'Remove app').click();
      await shown(page, 'No developer apps installed yet. Create one, or import a manifest signed elsewhere.');
      await page.getByRole('heading', { name: 'Operator identity' }).waitFor();
      await shot('after-removal');
    },
    { prepare: (harness) => harness.call('app_create', input('Doomed app', ['generate_sdk'])) },
  );
});

test('a failing app list shows the banner, an empty list and no identity', async () => {
  let expected;
  await withConsole(
    async ({ page, shot }) => {
      await page.locator('.banner').getByText(expected, { exact: true }).waitFor();
      await shown(page, 'No developer apps installed yet. Create one, or import a manifest signed elsewhere.');
      assert.equal(await page.locator('main').innerText(), '');
      await shot('apps-list-failure');
    },
    {
      prepare: async (harness, place) => {
        await harness.call('app_create', input('Tampered app', ['generate_sdk']));
        await harness.stop();
        alterFirstStoredManifest(place.home);
        const restarted = new Harness(place);
        expected = await restarted.call('apps_list').then(
          () => assert.fail('apps_list should fail'),
          (failure) => failure.message,
        );
        return restarted;
      },
    },
  );
});

test('a selected app that vanishes from a reloaded list is reported, and nothing is highlighted', async () => {
  let ghost;
  let removeOnNextList = null; // the harness, once the test arms it
  await withConsole(
    async ({ page, shot, harness }) => {
      await page.getByText('Ghost app', { exact: true }).click();
      await page.locator('.app-entry.is-selected').waitFor();
      removeOnNextList = harness;
      await button(page, 'Grant').click();
      await shown(page, 'This app no longer exists.');
      assert.equal(await page.locator('.app-entry.is-selected').count(), 0);
      await shown(page, 'Kept app');
      await shot('app-vanished');
    },
    {
      prepare: async (harness) => {
        ghost = await harness.call('app_create', input('Ghost app', ['generate_sdk']));
        await harness.call('app_create', input('Kept app', ['generate_sdk']));
      },
      // The reload that follows the grant finds the app removed behind the page's back.
      hold: async (cmd) => {
        if (cmd !== 'apps_list' || !removeOnNextList) return;
        const harness = removeOnNextList;
        removeOnNextList = null;
        await harness.call('app_remove', { appId: ghost.app_id });
      },
    },
  );
});
