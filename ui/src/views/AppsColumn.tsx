// The left-hand list of installed apps.
import type { AppView } from '../types';

interface Props {
  apps: AppView[];
  selectedAppId: string | null;
  onSelect: (appId: string) => void;
}

export function AppsColumn({ apps, selectedAppId, onSelect }: Props) {
  if (apps.length === 0) {
    return (
      <p class="apps-empty">No developer apps installed yet. Create one, or import a manifest signed elsewhere.</p>
    );
  }
  return (
    <ul class="apps-list">
      {apps.map((app) => {
        const granted = app.capability_status.filter((status) => status.granted).length;
        return (
          <li key={app.app_id}>
            <button
              class={app.app_id === selectedAppId ? 'app-entry is-selected' : 'app-entry'}
              onClick={() => onSelect(app.app_id)}
            >
              <span class="app-entry-name">{app.name}</span>
              <span class="app-entry-line">{app.extension_target}</span>
              <span class="app-entry-line">
                {`${granted}/${app.declared_capabilities.length} capabilities granted`}
              </span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}
