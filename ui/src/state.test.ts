// Loading and reloading the page state, and the moves between views.
import { describe, expect, it } from 'vitest';
import { ConsoleStore, selectedApp } from './state';
import type { AppView, IdentityView } from './types';

const identity = { tenant_id: 't' } as IdentityView;
const app = (app_id: string) => ({ app_id, name: app_id, capability_status: [] }) as unknown as AppView;

/** A loader whose answers the test settles by hand, in any order: one deferred answer per call. */
function manualLoader() {
  const identityCalls: Deferred<IdentityView>[] = [];
  const appsCalls: Deferred<AppView[]>[] = [];
  const call = <T,>(calls: Deferred<T>[]) => {
    const answer = deferred<T>();
    calls.push(answer);
    return answer.promise;
  };
  return {
    identityCalls,
    appsCalls,
    identityGet: () => call(identityCalls),
    appsList: () => call(appsCalls),
  };
}

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (value: unknown) => void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (value: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

/** A loader that answers at once: each result either a value or a rejection. */
function loader(identityAnswer: unknown, appsAnswer: unknown, fails: { identity?: boolean; apps?: boolean } = {}) {
  const answer = (value: unknown, failed?: boolean) => () => (failed ? Promise.reject(value) : Promise.resolve(value)) as never;
  return { identityGet: answer(identityAnswer, fails.identity), appsList: answer(appsAnswer, fails.apps) };
}

describe('reload', () => {
  it('takes both results and clears the banner when both calls succeed', async () => {
    const store = new ConsoleStore(loader(identity, [app('a')]));
    store.state = { ...store.state, error: 'old failure' };
    await store.reload();
    expect(store.state).toMatchObject({ identity, apps: [app('a')], error: null, loading: false });
  });

  it.each<[string, { identity?: boolean; apps?: boolean }, string]>([
    ['identity_get fails', { identity: true }, 'identity down'],
    ['apps_list fails', { apps: true }, 'apps down'],
  ])('keeps the old identity and apps and shows the banner when %s', async (_, fails, message) => {
    const store = new ConsoleStore(
      loader(fails.identity ? { kind: 'storage_failure', message } : identity, fails.apps ? message : [app('new')], fails),
    );
    store.state = { ...store.state, apps: [app('old')] };
    await store.reload();
    expect(store.state).toMatchObject({ identity: null, apps: [app('old')], error: message, loading: false });
  });

  it('shows the first failure when both fail', async () => {
    const calls = manualLoader();
    const store = new ConsoleStore(calls);
    const done = store.reload();
    calls.appsCalls[0].reject('apps first');
    calls.identityCalls[0].reject('identity second');
    await done;
    expect(store.state).toMatchObject({ error: 'apps first', loading: false, identity: null });
  });

  it('stays loading until both calls have answered', async () => {
    const calls = manualLoader();
    const store = new ConsoleStore(calls);
    const done = store.reload();
    calls.identityCalls[0].resolve(identity);
    await Promise.resolve();
    expect(store.state.loading).toBe(true);
    calls.appsCalls[0].resolve([]);
    await done;
    expect(store.state.loading).toBe(false);
  });

  it('lets the last reload to finish win', async () => {
    const calls = manualLoader();
    const store = new ConsoleStore(calls);
    const first = store.reload();
    const second = store.reload();
    calls.identityCalls[1].resolve(identity);
    calls.appsCalls[1].resolve([app('second')]);
    await second;
    calls.identityCalls[0].resolve(identity);
    calls.appsCalls[0].resolve([app('first')]);
    await first;
    expect(store.state.apps).toEqual([app('first')]);
  });

  it('tells its listener of every change', async () => {
    const store = new ConsoleStore(loader(identity, []));
    const seen: boolean[] = [];
    store.subscribe((state) => seen.push(state.loading));
    await store.reload();
    expect(seen).toEqual([false]);
  });
});

describe('views', () => {
  it('selects an app, and finds none once it has vanished from the list', async () => {
    const apps = [app('a'), app('b')];
    const store = new ConsoleStore({ identityGet: async () => identity, appsList: async () => apps });
    await store.reload();
    store.select('b');
    expect(selectedApp(store.state)?.app_id).toBe('b');
    apps.pop();
    await store.reload();
    expect(store.state.view).toEqual({ kind: 'app-detail', appId: 'b' });
    expect(selectedApp(store.state)).toBeNull();
  });

  it('shows a created or imported app only after the reload that lists it', async () => {
    const calls = manualLoader();
    const store = new ConsoleStore(calls);
    store.show({ kind: 'new-app' });
    const added = store.added(app('new'));
    expect(store.state.view.kind).toBe('new-app');
    calls.identityCalls[0].resolve(identity);
    calls.appsCalls[0].resolve([app('new')]);
    await added;
    expect(store.state.view).toEqual({ kind: 'app-detail', appId: 'new' });
    expect(selectedApp(store.state)?.app_id).toBe('new');
  });

  it('shows the identity at once after a removal and reloads', async () => {
    const calls = manualLoader();
    const store = new ConsoleStore(calls);
    store.select('gone');
    store.removed();
    expect(store.state.view).toEqual({ kind: 'identity' });
    expect(calls.identityCalls).toHaveLength(1);
    expect(calls.appsCalls).toHaveLength(1);
  });
});
