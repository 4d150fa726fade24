// The operator identity: the two keys and the default tenant and workspace.
import type { ComponentChildren } from 'preact';
import type { IdentityView } from '../types';
import { FieldRow } from './FieldRow';

export function IdentityPanel({ identity }: { identity: IdentityView }) {
  return (
    <section class="view fade-in">
      <h1>Operator identity</h1>
      <p class="lead">
        {'This console holds two Ed25519 keys, generated on first launch and stored in the OS keychain. The '}
        <strong>signing authority</strong>
        {" key reviews and signs a developer app's manifest — nothing installs without its signature. The"}{' '}
        <strong>owner</strong>
        {
          " key issues and revokes capability grants against an installed app. Both roles live on this one console, the same simplification the engine's own "
        }
        <code>vizivezover demo</code>
        {' makes.'}
      </p>
      <Card title="Signing authority key">
        <FieldRow label="Key ID" value={identity.signing_authority_key_id} />
        <FieldRow label="Fingerprint" value={identity.signing_authority_fingerprint} />
      </Card>
      <Card title="Owner key">
        <FieldRow label="Key ID" value={identity.owner_key_id} />
        <FieldRow label="Fingerprint" value={identity.owner_fingerprint} />
      </Card>
      <Card title="Default tenant / workspace">
        <FieldRow label="Tenant ID" value={identity.tenant_id} />
        <FieldRow label="Workspace ID" value={identity.workspace_id} />
        <FieldRow label="Created" value={identity.created_at} />
      </Card>
    </section>
  );
}

function Card({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <div class="card">
      <h2 class="card-title">{title}</h2>
      {children}
    </div>
  );
}
