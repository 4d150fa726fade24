// The root view: owns the page state, draws the header, the error banner, the app list and the
// right-hand pane for the current view.
import { useEffect, useState } from 'preact/hooks';
import { ConsoleStore, selectedApp, selectedAppId, type PageState, type ViewState } from '../state';
import { AppDetail } from './AppDetail';
import { AppsColumn } from './AppsColumn';
import { IdentityPanel } from './IdentityPanel';
import { ImportForm } from './ImportForm';
import { NewAppForm } from './NewAppForm';

export function ConsoleRoot() {
  const [store] = useState(() => new ConsoleStore());
  const [state, setState] = useState(store.state);
  // Counts the presses of the header's form buttons and keys the forms by it, so that pressing "New app"
  // or "Import manifest" while that form is shown starts it afresh, as every other way of showing it does.
  const [opened, setOpened] = useState(0);
  const open = (view: ViewState) => {
    setOpened((count) => count + 1);
    store.show(view);
  };

  useEffect(() => {
    store.subscribe(setState);
    void store.reload();
  }, [store]);

  if (state.loading) return <div class="loading">Loading…</div>;

  const kind = state.view.kind;
  return (
    <div class="console">
      <header class="header">
        <div class="brand">
          <span class="product">OrvelDeveloper</span>
          <span class="tag">capability control</span>
        </div>
        <nav class="header-actions">
          <button
            class={kind === 'identity' ? 'btn btn-outline is-current' : 'btn btn-outline'}
            onClick={store.showIdentity}
          >
            Operator identity
          </button>
          <button class="btn btn-outline" onClick={() => open({ kind: 'import-app' })}>
            Import manifest
          </button>
          <button class="btn btn-primary" onClick={() => open({ kind: 'new-app' })}>
            New app
          </button>
        </nav>
      </header>
      {state.error !== null && <div class="banner">{state.error}</div>}
      <div class="panes">
        <aside class="apps-column">
          <AppsColumn apps={state.apps} selectedAppId={selectedAppId(state.view)} onSelect={store.select} />
        </aside>
        <main class="pane">
          <Pane state={state} store={store} formKey={opened} />
        </main>
      </div>
    </div>
  );
}

function Pane({ state, store, formKey }: { state: PageState; store: ConsoleStore; formKey: number }) {
  switch (state.view.kind) {
    case 'identity':
      return state.identity ? <IdentityPanel identity={state.identity} /> : null;
    case 'new-app':
      return <NewAppForm key={formKey} onCreated={store.added} onCancel={store.showIdentity} />;
    case 'import-app':
      return <ImportForm key={formKey} onImported={store.added} onCancel={store.showIdentity} />;
    case 'app-detail': {
      const app = selectedApp(state);
      if (!app) return <p class="view muted">This app no longer exists.</p>;
      // Keyed by app so that switching apps starts the detail and its cards afresh.
      return <AppDetail key={app.app_id} app={app} onChanged={store.reload} onRemoved={store.removed} />;
    }
  }
}
