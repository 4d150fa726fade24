// One declared capability of an app: its grant status, and grant, revoke and the authorization check.
import { useState } from 'preact/hooks';
import { api, errorMessage } from '../api';
import { DEFAULT_TTL_SECONDS, TTL_CHOICES, type AppCapability } from '../constants';
import type { AuthorizeDecision } from '../types';
import { ErrorBox } from './ErrorBox';

interface Props {
  appId: string;
  capability: AppCapability;
  granted: boolean;
  revoked: boolean;
  capabilityId: string | null;
  expiresAt: string | null;
  onChanged: () => Promise<void>;
}

export function statusWord(granted: boolean, revoked: boolean): 'Revoked' | 'Granted' | 'Not granted' {
  if (revoked) return 'Revoked';
  return granted ? 'Granted' : 'Not granted';
}

const BADGE_CLASS = { Revoked: 'badge badge-bad', Granted: 'badge badge-good', 'Not granted': 'badge' };

export function CapabilityCard({ appId, capability, granted, revoked, capabilityId, expiresAt, onChanged }: Props) {
  const [ttlSeconds, setTtlSeconds] = useState(DEFAULT_TTL_SECONDS);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [decision, setDecision] = useState<AuthorizeDecision | null>(null);

  /** Runs one action of the card; a change reloads the page state without waiting for it. */
  const run = async (action: () => Promise<unknown>, changes: boolean) => {
    setBusy(true);
    setError(null);
    if (changes) setDecision(null);
    try {
      await action();
      if (changes) void onChanged();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const grant = () => run(() => api.grantIssue({ app_id: appId, capability, ttl_seconds: ttlSeconds }), true);
  const revoke = () => capabilityId !== null && run(() => api.grantRevoke(capabilityId), true);
  const check = () => run(async () => setDecision(await api.authorizeCheck(appId, capability)), false);

  const word = statusWord(granted, revoked);
  return (
    <div class="card capability-card">
      <div class="capability-top">
        <div>
          <div class="mono">{capability}</div>
          {expiresAt !== null && <div class="expiry">{`expires ${expiresAt}`}</div>}
        </div>
        <span class={BADGE_CLASS[word]}>{word}</span>
      </div>
      <div class="capability-controls">
        <select
          class="input input-small"
          disabled={busy}
          value={ttlSeconds}
          onChange={(event) => setTtlSeconds(Number(event.currentTarget.value))}
        >
          {TTL_CHOICES.map((choice) => (
            <option key={choice.seconds} value={choice.seconds}>
              {choice.label}
            </option>
          ))}
        </select>
        <button class="btn btn-primary btn-small" disabled={busy} onClick={grant}>
          {granted ? 'Re-grant' : 'Grant'}
        </button>
        <button class="btn btn-outline btn-small btn-revoke" disabled={busy || !granted || capabilityId === null} onClick={revoke}>
          Revoke
        </button>
        <button class="btn btn-outline btn-small" disabled={busy} onClick={check}>
          Check authorize
        </button>
      </div>
      {decision !== null && (
        <div class={decision.allowed ? 'decision decision-allowed' : 'decision decision-refused'}>
          <strong>{decision.allowed ? 'ALLOWED' : 'REFUSED'}</strong>
          {decision.reason ? ` — ${decision.reason}` : null}
        </div>
      )}
      <ErrorBox text={error} />
    </div>
  );
}
