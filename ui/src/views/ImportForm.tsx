// The form that installs an app from a signed manifest document pasted in as JSON.
import { useState } from 'preact/hooks';
import { api, errorMessage } from '../api';
import type { AppView } from '../types';
import { ErrorBox } from './ErrorBox';

interface Props {
  onImported: (app: AppView) => Promise<void>;
  onCancel: () => void;
}

export function ImportForm({ onImported, onCancel }: Props) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const canSubmit = !busy && text.trim() !== '';

  const submit = async (event: Event) => {
    event.preventDefault();
    if (!canSubmit) return;
    setError(null);
    setBusy(true);
    try {
      // Sent as typed: the back end reads and verifies the document.
      const app = await api.appImport(text);
      await onImported(app);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form class="view slide-up" onSubmit={submit}>
      <h1>Import a signed manifest</h1>
      <p class="lead">
        {'Paste a '}
        <code>SignedAppManifest</code>
        {
          " JSON document. It is verified against this console's own signing-authority key before anything is installed — a manifest signed by a different key, or tampered with after signing, is refused, not silently accepted."
        }
      </p>
      <textarea
        class="input mono"
        rows={14}
        required
        spellcheck={false}
        placeholder={'{"manifest": {...}, "key_id": "...", "signature": "..."}'}
        value={text}
        onInput={(event) => setText(event.currentTarget.value)}
      />
      <ErrorBox text={error} />
      <div class="form-actions">
        <button class="btn btn-primary" type="submit" disabled={!canSubmit}>
          {busy ? 'Verifying…' : 'Verify + install'}
        </button>
        <button class="btn btn-outline" type="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}
