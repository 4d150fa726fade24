// A stand-in for the command harness while the real one is being built: the same line protocol over
// standard input and output, a small in-memory engine kept in the same three store files.
import { createHash, randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const CAPS = ['read_own_app_metadata', 'read_own_credential_metadata', 'rotate_own_credential', 'send_test_webhook', 'receive_webhook_events', 'create_sandbox', 'destroy_sandbox', 'run_contract_test', 'read_contract_results', 'register_api_spec', 'generate_sdk', 'render_cockpit_panel', 'invoke_bridge_connector', 'invoke_flow_action', 'read_policy_pack_metadata', 'request_extension_approval'];
const dir = join(process.env.HOME, 'Library/Application Support/com.orvel.developer');
mkdirSync(dir, { recursive: true });
const file = (name) => join(dir, name);
const load = (name, fresh) => (existsSync(file(name)) ? JSON.parse(readFileSync(file(name), 'utf8')) : fresh());
const save = (name, value) => writeFileSync(file(name), JSON.stringify(value, null, 2));
const now = () => new Date().toISOString().replace('.000Z', 'Z');
const sign = (manifest) => createHash('sha256').update(JSON.stringify(manifest)).digest('hex');

const identity = load('identity.json', () => ({ instance_id: randomUUID(), signing_authority_key_id: randomUUID(), owner_key_id: randomUUID(), tenant_id: randomUUID(), workspace_id: randomUUID(), created_at: now() }));
save('identity.json', identity);
let apps = load('apps.json', () => []);
let grants = load('grants.json', () => []);

class Failure { constructor(kind, message) { this.value = { kind, message }; } }
const fail = (kind, message) => { throw new Failure(kind, message); };
const findApp = (id) => apps.find((a) => a.signed_manifest.manifest.app_id === id) ?? fail('not_found', `app ${id} not found`);

function view(record) {
  const m = record.signed_manifest.manifest;
  if (record.signed_manifest.signature !== sign(m)) fail('invalid', 'manifest signature does not verify');
  const status = m.declared_capabilities.map((capability) => {
    const g = grants.findLast((x) => x.app_id === m.app_id && x.capability === capability);
    return { capability, granted: !!g && !g.revoked, revoked: !!g && g.revoked, capability_id: g?.capability_id ?? null, expires_at: g?.expires_at ?? null };
  });
  return { app_id: m.app_id, name: m.name, extension_target: m.extension_target, declared_capabilities: m.declared_capabilities, pinned_version: '1.0', installed_at: record.installed_at, capability_status: status };
}

function install(manifest) {
  const record = { signed_manifest: { manifest, key_id: identity.signing_authority_key_id, signature: sign(manifest) }, installed_at: now() };
  apps.push(record);
  save('apps.json', apps);
  return view(record);
}

const commands = {
  identity_get: () => ({ signing_authority_key_id: identity.signing_authority_key_id, signing_authority_fingerprint: 'blake3:' + sign(identity.signing_authority_key_id) , owner_key_id: identity.owner_key_id, owner_fingerprint: 'blake3:' + sign(identity.owner_key_id), tenant_id: identity.tenant_id, workspace_id: identity.workspace_id, created_at: identity.created_at }),
  apps_list: () => apps.map(view),
  app_create: ({ input }) => {
    if (!input.name.trim()) fail('invalid', 'validation failed: app name is empty');
    const declared = CAPS.filter((c) => input.declared_capabilities.includes(c));
    if (!declared.length) fail('invalid', 'an app must declare at least one capability');
    return install({ app_id: randomUUID(), tenant_id: identity.tenant_id, workspace_id: identity.workspace_id, name: input.name, extension_target: input.extension_target, manifest_version: { major: 1, minor: 0 }, declared_capabilities: declared, created_at: now() });
  },
  app_import: ({ signedManifestJson }) => {
    let doc;
    try { doc = JSON.parse(signedManifestJson); } catch (e) { fail('invalid', `malformed JSON: ${e.message}`); }
    if (doc?.signature !== sign(doc?.manifest)) fail('invalid', 'manifest signature does not verify');
    return install(doc.manifest);
  },
  app_remove: ({ appId }) => {
    findApp(appId);
    apps = apps.filter((a) => a.signed_manifest.manifest.app_id !== appId);
    grants = grants.filter((g) => g.app_id !== appId);
    save('apps.json', apps);
    save('grants.json', grants);
    return null;
  },
  grant_issue: ({ input }) => {
    if (!(input.ttl_seconds > 0)) fail('invalid', 'ttl_seconds must be positive');
    const m = findApp(input.app_id).signed_manifest.manifest;
    if (!m.declared_capabilities.includes(input.capability)) fail('invalid', `capability ${input.capability} was not declared`);
    const issued = new Date();
    const g = { capability_id: randomUUID(), app_id: m.app_id, capability: input.capability, issued_at: now(), expires_at: new Date(issued.getTime() + input.ttl_seconds * 1000).toISOString().replace('.000Z', 'Z'), revoked: false };
    grants.push(g);
    save('grants.json', grants);
    return g;
  },
  grant_revoke: ({ capabilityId }) => {
    const g = grants.find((x) => x.capability_id === capabilityId) ?? fail('not_found', `grant ${capabilityId} not found`);
    g.revoked = true;
    save('grants.json', grants);
    return null;
  },
  authorize_check: ({ appId, capability }) => {
    const m = findApp(appId).signed_manifest.manifest;
    const g = grants.findLast((x) => x.app_id === appId && x.capability === capability);
    const refuse = (reason) => ({ allowed: false, reason });
    if (!m.declared_capabilities.includes(capability)) return refuse(`capability ${capability} was never declared in the app's signed manifest`);
    if (!g) return refuse(`no grant has been issued for capability ${capability}; absence of a grant is never permission`);
    if (g.revoked) return refuse('grant has been revoked');
    if (new Date(g.expires_at) <= new Date()) return refuse('grant failed verification (bad signature, wrong audience, or expired)');
    return { allowed: true, reason: null };
  },
};

for await (const line of createInterface({ input: process.stdin })) {
  const { cmd, args = {} } = JSON.parse(line);
  let answer;
  try {
    answer = commands[cmd] ? { ok: commands[cmd](args) } : { err: `Command ${cmd} not found` };
  } catch (failure) {
    if (!(failure instanceof Failure)) throw failure;
    answer = { err: failure.value };
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
