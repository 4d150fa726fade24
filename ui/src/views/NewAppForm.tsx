// The form that builds, signs and installs a new developer app.
import { useState } from 'preact/hooks';
import { api, errorMessage } from '../api';
import { fitToLimit } from '../characters';
import {
  APP_NAME_MAX_CHARACTERS,
  CAPABILITIES,
  DEFAULT_PRODUCT_KIND,
  PRODUCT_KINDS,
  type AppCapability,
  type ProductKind,
} from '../constants';
import type { AppView } from '../types';
import { ErrorBox } from './ErrorBox';

interface Props {
  onCreated: (app: AppView) => Promise<void>;
  onCancel: () => void;
}

export function NewAppForm({ onCreated, onCancel }: Props) {
  const [name, setName] = useState('');
  const [target, setTarget] = useState<ProductKind>(DEFAULT_PRODUCT_KIND);
  const [ticked, setTicked] = useState<ReadonlySet<AppCapability>>(new Set());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const canSubmit = !busy && ticked.size > 0 && name.trim() !== '';

  // Counted in characters, not in the UTF-16 units of maxLength: typing or pasting past the limit is cut here.
  const typeName = (event: Event) => {
    const field = event.currentTarget as HTMLInputElement;
    const caret = field.selectionEnd ?? field.value.length;
    const fitted = fitToLimit(name, field.value, caret, APP_NAME_MAX_CHARACTERS);
    if (fitted) {
      field.value = fitted.value;
      field.setSelectionRange(fitted.caret, fitted.caret);
    }
    setName(field.value);
  };

  const toggle = (capability: AppCapability) => {
    const next = new Set(ticked);
    if (!next.delete(capability)) next.add(capability);
    setTicked(next);
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    if (!canSubmit) return;
    setError(null);
    setBusy(true);
    try {
      const app = await api.appCreate({
        name: name.trim(),
        extension_target: target,
        // In list order, so the request does not depend on the order of the clicks.
        declared_capabilities: CAPABILITIES.filter((capability) => ticked.has(capability)),
      });
      // Busy until the new app's detail replaces the form, so a second click cannot install it twice.
      await onCreated(app);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form class="view slide-up" onSubmit={submit}>
      <h1>New developer app</h1>
      <p class="lead">
        {
          "Builds a manifest declaring the capabilities you pick below, signs it with this console's signing-authority key, and installs it. Declaring a capability here does not grant it — that is a separate step once the app exists."
        }
      </p>
      <label class="field">
        <span class="field-caption">App name</span>
        <input
          class="input"
          type="text"
          required
          placeholder="Field Ops Connector"
          value={name}
          onInput={typeName}
        />
      </label>
      <label class="field">
        <span class="field-caption">Extension target</span>
        <select
          class="input"
          value={target}
          onChange={(event) => setTarget(event.currentTarget.value as ProductKind)}
        >
          {PRODUCT_KINDS.map((kind) => (
            <option key={kind} value={kind}>
              {kind}
            </option>
          ))}
        </select>
      </label>
      <fieldset class="field">
        <legend class="field-caption">{`Declared capabilities (${ticked.size} selected)`}</legend>
        <div class="capability-grid">
          {CAPABILITIES.map((capability) => (
            <label key={capability} class="check">
              <input type="checkbox" checked={ticked.has(capability)} onChange={() => toggle(capability)} />
              <span>{capability}</span>
            </label>
          ))}
        </div>
      </fieldset>
      <ErrorBox text={error} />
      <div class="form-actions">
        <button class="btn btn-primary" type="submit" disabled={!canSubmit}>
          {busy ? 'Creating…' : 'Create + sign + install'}
        </button>
        <button class="btn btn-outline" type="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}
