// The built page in Chromium against the command harness: loading, the identity, creating, granting,
// revoking, checking, importing and removing apps, the forms' limits, busy states and fresh starts, and
// the failures the page must show.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  alterFirstStoredManifest,
  gate,
  Harness,
  launchBrowser,
  makeHome,
  moveFirstStoredGrant,
  openConsole,
  signedManifestText,
} from './support.mjs';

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

/** Pastes `text` at the caret of `field` through the clipboard, as the operator would. */
async function paste(page, field, text) {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(page.url()).origin });
  await page.evaluate((clip) => navigator.clipboard.writeText(clip), text);
  await field.press('Control+V');
}

/** The message of the failure that the harness answers to the last `cmd` the page sent, sent again. */
const failureOfLast = (harness, cmd) =>
  harness.call(cmd, harness.sent(cmd).at(-1)).then(
    () => assert.fail(`${cmd} should fail again`),
    (failure) => failure.message,
  );

/** The JSON text of a signed manifest of an app that declares no capabilities. */
const bareManifest = async (harness, place) =>
  signedManifestText(place, await harness.call('identity_get'), {
    name: 'Bare app',
    extension_target: 'orvelpolicy_pack',
    declared_capabilities: [],
  });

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

test('the app name holds 128 characters in any script, typed or pasted', async () => {
  await withConsole(async ({ page, harness }) => {
    await button(page, 'New app').click();
    const name = page.getByPlaceholder('Field Ops Connector');
    const smile = '😀'; // two UTF-16 units
    await name.pressSequentially(smile.repeat(130));
    assert.equal(await name.inputValue(), smile.repeat(128));
    await name.fill('');
    await name.pressSequentially('a'.repeat(140));
    assert.equal(await name.inputValue(), 'a'.repeat(128));

    // A cut at 128 UTF-16 units would fall inside a pair; the 128th character ends at unit 253.
    await name.fill('ab');
    await paste(page, name, `x${smile.repeat(200)}`);
    const kept = `abx${smile.repeat(125)}`;
    assert.equal(await name.inputValue(), kept);

    await page.getByLabel('generate_sdk').check();
    await button(page, 'Create + sign + install').click();
    await page.getByRole('heading', { name: kept, exact: true }).waitFor();
    assert.equal(harness.sent('app_create')[0].input.name, kept);
  });
});

test('a header button shows its form afresh, also while it is shown, and "Cancel" leaves it', async () => {
  await withConsole(async ({ page }) => {
    const forms = [
      { open: 'New app', field: page.getByPlaceholder('Field Ops Connector'), tick: page.getByLabel('generate_sdk') },
      { open: 'Import manifest', field: page.getByRole('textbox') },
    ];
    for (const { open, field, tick } of forms) {
      const type = async () => {
        await field.fill('half typed');
        await tick?.check();
      };
      const assertFresh = async () => {
        assert.equal(await field.inputValue(), '', open);
        if (tick) assert.equal(await tick.isChecked(), false, open);
      };
      await button(page, open).click();
      await type();
      await button(page, open).click();
      await assertFresh();
      await type();
      await button(page, 'Cancel').click();
      await page.getByRole('heading', { name: 'Operator identity' }).waitFor();
      await button(page, open).click();
      await assertFresh();
    }
  });
});

// Each form stays busy while its call runs, then shows the engine's refusal and keeps the input.
const FORM_FAILURES = [
  {
    form: 'New app',
    submit: 'Create + sign + install',
    busy: 'Creating…',
    cmd: 'app_create',
    field: (page) => page.getByPlaceholder('Field Ops Connector'),
    // A control character, which only the engine refuses.
    text: async () => 'Bell\u0007app',
    more: (page) => page.getByLabel('generate_sdk').check(),
  },
  {
    form: 'Import manifest',
    submit: 'Verify + install',
    busy: 'Verifying…',
    cmd: 'app_import',
    field: (page) => page.getByRole('textbox'),
    // The manifest of an app that is installed already.
    text: async (harness, place) => {
      const text = await bareManifest(harness, place);
      await harness.call('app_import', { signedManifestJson: text });
      return text;
    },
  },
];

for (const row of FORM_FAILURES) {
  test(`"${row.form}": "${row.busy}" while the call runs, then the refusal, with the input kept`, async () => {
    const held = gate();
    let typed;
    await withConsole(
      async ({ page, harness }) => {
        await button(page, row.form).click();
        const field = row.field(page);
        await field.fill(typed);
        await row.more?.(page);
        await button(page, row.submit).click();
        const busy = button(page, row.busy);
        await busy.waitFor();
        assert.equal(await busy.isDisabled(), true);
        held.open();

        const box = page.locator('.error-box');
        await box.waitFor();
        assert.equal(await box.innerText(), await failureOfLast(harness, row.cmd));
        assert.equal(await field.inputValue(), typed);
        assert.equal(await button(page, row.submit).isEnabled(), true);
      },
      {
        prepare: async (harness, place) => {
          typed = await row.text(harness, place);
        },
        hold: (cmd) => (cmd === row.cmd ? held.opened : undefined),
      },
    );
  });
}

test('an imported manifest opens its app, which declares no capabilities: 0/0 and no card', async () => {
  let text;
  await withConsole(
    async ({ page, shot }) => {
      await button(page, 'Import manifest').click();
      await page.getByRole('textbox').fill(text);
      await button(page, 'Verify + install').click();
      await page.getByRole('heading', { name: 'Bare app', exact: true }).waitFor();
      await page.getByRole('heading', { name: 'Declared capabilities', exact: true }).waitFor();
      assert.equal(await page.locator('.capability-card').count(), 0);
      assert.match(await page.locator('.app-entry.is-selected').innerText(), /^Bare app\n.*\n0\/0 capabilities granted$/);
      await shot('imported-without-capabilities');
    },
    {
      prepare: async (harness, place) => {
        text = await bareManifest(harness, place);
      },
    },
  );
});

const cardOf = (page, capability) => page.locator('.capability-card', { hasText: capability });
const NO_GRANT = 'REFUSED — no grant has been issued for capability create_sandbox; absence of a grant is never permission';

/** Whether each of a card's controls is enabled: lifetime, grant, "Revoke", "Check authorize". */
const controlsEnabled = (card) => card.locator('select, button').evaluateAll((all) => all.map((c) => !c.disabled));
const IDLE_UNGRANTED = [true, true, false, true];

// Actions of the detail whose call fails because the app was removed behind the page's back. The
// create_sandbox card holds an earlier decision, which a grant clears and the others keep; while the
// call runs only the action's own view is busy, and its failure shows there.
const DETAIL_FAILURES = [
  { action: 'Remove app', cmd: 'app_remove', onCard: false, decision: NO_GRANT },
  { action: 'Grant', cmd: 'grant_issue', onCard: true, decision: null },
  { action: 'Check authorize', cmd: 'authorize_check', onCard: true, decision: NO_GRANT },
];

for (const row of DETAIL_FAILURES) {
  test(`"${row.action}" is busy while its call runs, then shows the failure in its own view`, async () => {
    let app;
    let armed = null; // the harness, once the test arms it
    const reached = gate();
    const held = gate();
    await withConsole(
      async ({ page, harness }) => {
        await page.getByText('Busy app', { exact: true }).click();
        const card = cardOf(page, 'create_sandbox');
        const decision = async () => ((await card.locator('.decision').count()) ? card.locator('.decision').innerText() : null);
        await button(card, 'Check authorize').click();
        await card.getByText(NO_GRANT, { exact: true }).waitFor();

        armed = harness;
        await button(row.onCard ? card : page, row.action).click();
        await reached.opened;
        if (row.onCard) {
          assert.deepEqual(await controlsEnabled(card), [false, false, false, false]);
          assert.equal(await button(page, 'Remove app').isEnabled(), true);
        } else {
          assert.equal(await button(page, 'Removing…').isDisabled(), true);
        }
        assert.deepEqual(await controlsEnabled(cardOf(page, 'generate_sdk')), IDLE_UNGRANTED);
        assert.equal(await decision(), row.decision);
        held.open();

        const box = row.onCard ? card.locator('.error-box') : page.locator('section.view > .error-box');
        await box.waitFor();
        assert.equal(await box.innerText(), await failureOfLast(harness, row.cmd));
        assert.equal(await page.locator('.error-box').count(), 1);
        await page.getByRole('heading', { name: 'Busy app', exact: true }).waitFor();
        if (row.onCard) assert.deepEqual(await controlsEnabled(card), IDLE_UNGRANTED);
        else assert.equal(await button(page, 'Remove app').isEnabled(), true);
        assert.equal(await decision(), row.decision);
      },
      {
        prepare: async (harness) => {
          app = await harness.call('app_create', input('Busy app', ['create_sandbox', 'generate_sdk']));
        },
        // The app goes before the page's call reaches the engine, which then fails on it.
        hold: async (cmd) => {
          if (!armed || cmd !== row.cmd) return;
          const harness = armed;
          armed = null;
          await harness.call('app_remove', { appId: app.app_id });
          reached.open();
          await held.opened;
        },
      },
    );
  });
}

test('a grant whose expiry has passed still shows Granted, and the check refuses it', async () => {
  await withConsole(
    async ({ page }) => {
      await page.getByText('Lapsed app', { exact: true }).click();
      await shown(page, '1/1 capabilities granted');
      const card = cardOf(page, 'generate_sdk');
      await card.getByText('Granted', { exact: true }).waitFor();
      await card.getByText('expires 2025-01-01T01:00:00Z', { exact: true }).waitFor();
      await button(card, 'Re-grant').waitFor();
      assert.equal(await button(card, 'Revoke').isEnabled(), true);
      await button(card, 'Check authorize').click();
      await card
        .getByText('REFUSED — grant failed verification (bad signature, wrong audience, or expired)', { exact: true })
        .waitFor();
    },
    {
      prepare: async (harness, place) => {
        const app = await harness.call('app_create', input('Lapsed app', ['generate_sdk']));
        await harness.call('grant_issue', { input: { app_id: app.app_id, capability: 'generate_sdk', ttl_seconds: 3600 } });
        await harness.stop();
        // A good grant of an hour that ended long ago.
        moveFirstStoredGrant(place, { issued_at: '2025-01-01T00:00:00Z', expires_at: '2025-01-01T01:00:00Z' });
        return new Harness(place);
      },
    },
  );
});
