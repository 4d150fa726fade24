// The page state (identity, app list, loading flag, error banner, current view) and every change
// to it: loading and reloading from the back end, and the moves between views.
import { api, errorMessage, type Api } from './api';
import type { AppView, IdentityView } from './types';

export type ViewState =
  | { kind: 'identity' }
  | { kind: 'new-app' }
  | { kind: 'import-app' }
  | { kind: 'app-detail'; appId: string };

export interface PageState {
  identity: IdentityView | null;
  apps: AppView[];
  loading: boolean;
  error: string | null;
  view: ViewState;
}

export const initialState: PageState = {
  identity: null,
  apps: [],
  loading: true,
  error: null,
  view: { kind: 'identity' },
};

export function selectedAppId(view: ViewState): string | null {
  return view.kind === 'app-detail' ? view.appId : null;
}

/** The app that the detail view shows, or null when it is not (or no longer) in the list. */
export function selectedApp(state: PageState): AppView | null {
  const id = selectedAppId(state.view);
  return state.apps.find((app) => app.app_id === id) ?? null;
}

type Loader = Pick<Api, 'identityGet' | 'appsList'>;

/** Holds the page state and tells its one listener (the root view) of every change. */
export class ConsoleStore {
  state: PageState = initialState;
  private listener: (state: PageState) => void = () => {};

  constructor(private readonly loader: Loader = api) {}

  subscribe(listener: (state: PageState) => void): void {
    this.listener = listener;
  }

  private update(change: Partial<PageState>): void {
    this.state = { ...this.state, ...change };
    this.listener(this.state);
  }

  /** Loads identity and apps together; a failure of either keeps both old values and sets the banner.
   *  Never rejects. Overlapping reloads are not cancelled: the last to finish wins. */
  reload = async (): Promise<void> => {
    try {
      const [identity, apps] = await Promise.all([this.loader.identityGet(), this.loader.appsList()]);
      this.update({ identity, apps, error: null, loading: false });
    } catch (failure) {
      this.update({ error: errorMessage(failure), loading: false });
    }
  };

  show = (view: ViewState): void => this.update({ view });

  showIdentity = (): void => this.show({ kind: 'identity' });

  select = (appId: string): void => this.show({ kind: 'app-detail', appId });

  /** After a create or import: the detail of the new app, once the list holds it. */
  added = async (app: AppView): Promise<void> => {
    await this.reload();
    this.select(app.app_id);
  };

  removed = (): void => {
    this.showIdentity();
    void this.reload();
  };
}
