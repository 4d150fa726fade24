// The records that the back end answers and the inputs that the page sends, as JSON shapes.
// Absent optional values arrive as null.
import type { AppCapability, ProductKind } from './constants';

export interface IdentityView {
  signing_authority_key_id: string;
  signing_authority_fingerprint: string;
  owner_key_id: string;
  owner_fingerprint: string;
  tenant_id: string;
  workspace_id: string;
  created_at: string;
}

export interface CapabilityStatus {
  capability: AppCapability;
  granted: boolean;
  revoked: boolean;
  capability_id: string | null;
  expires_at: string | null;
}

export interface AppView {
  app_id: string;
  name: string;
  extension_target: ProductKind;
  declared_capabilities: AppCapability[];
  pinned_version: string;
  installed_at: string;
  capability_status: CapabilityStatus[];
}

export interface GrantView {
  capability_id: string;
  app_id: string;
  capability: AppCapability;
  issued_at: string;
  expires_at: string;
  revoked: boolean;
}

export interface AuthorizeDecision {
  allowed: boolean;
  reason: string | null;
}

export interface CapabilityCatalogEntry {
  capability: AppCapability;
  resource_type: string;
  operation: string;
}

export interface CreateAppInput {
  name: string;
  extension_target: ProductKind;
  declared_capabilities: AppCapability[];
}

export interface GrantInput {
  app_id: string;
  capability: AppCapability;
  ttl_seconds: number;
}

/** A console error as the back end rejects a call with it. */
export interface DesktopError {
  kind: string;
  message: string;
}
