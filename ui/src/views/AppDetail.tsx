// One installed app: its manifest facts, its removal, and a card per declared capability.
import { useState } from 'preact/hooks';
import { api, errorMessage } from '../api';
import type { AppView } from '../types';
import { CapabilityCard } from './CapabilityCard';
import { ErrorBox } from './ErrorBox';

interface Props {
  app: AppView;
  onChanged: () => Promise<void>;
  onRemoved: () => void;
}

export function AppDetail({ app, onChanged, onRemoved }: Props) {
  const [removing, setRemoving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const remove = async () => {
    setRemoving(true);
    setError(null);
    try {
      await api.appRemove(app.app_id);
    } catch (failure) {
      setError(errorMessage(failure));
      setRemoving(false);
      return;
    }
    // Stays "Removing…" until the identity view replaces this one.
    onRemoved();
  };

  return (
    <section class="view fade-in">
      <div class="detail-top">
        <div>
          <h1>{app.name}</h1>
          <p class="detail-line">
            {`${app.extension_target} · schema ${app.pinned_version} · installed `}
            {/* A long time stamp wraps before it, not at its hyphens. */}
            <span class="nowrap">{app.installed_at}</span>
          </p>
        </div>
        <button class="btn btn-danger" disabled={removing} onClick={remove}>
          {removing ? 'Removing…' : 'Remove app'}
        </button>
      </div>
      <p class="detail-id">{app.app_id}</p>
      <ErrorBox text={error} />
      <h2 class="section-title">Declared capabilities</h2>
      {app.capability_status.map((status) => (
        <CapabilityCard
          key={status.capability}
          appId={app.app_id}
          capability={status.capability}
          granted={status.granted}
          revoked={status.revoked}
          capabilityId={status.capability_id}
          expiresAt={status.expires_at}
          onChanged={onChanged}
        />
      ))}
    </section>
  );
}
