// The page's road to the back end: one function per console command over the bridge that the shell
// injects, and the turning of a rejected call into the text shown to the operator.
import type { AppCapability } from './constants';
import type {
  AppView,
  AuthorizeDecision,
  CapabilityCatalogEntry,
  CreateAppInput,
  DesktopError,
  GrantInput,
  GrantView,
  IdentityView,
} from './types';

interface Bridge {
  invoke(command: string, args: unknown, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __ORVEL_BRIDGE__?: Bridge;
  }
}

/** Calls one command; resolves with its parsed JSON result, rejects with its error value. */
export function invokeCommand<T>(command: string, args: object = {}, options?: unknown): Promise<T> {
  const bridge = window.__ORVEL_BRIDGE__;
  if (!bridge) return Promise.reject(`the command bridge is missing, so ${command} cannot be sent`);
  return bridge.invoke(command, args, options) as Promise<T>;
}

export const api = {
  identityGet: () => invokeCommand<IdentityView>('identity_get'),
  capabilityCatalog: () => invokeCommand<CapabilityCatalogEntry[]>('capability_catalog'),
  appsList: () => invokeCommand<AppView[]>('apps_list'),
  appCreate: (input: CreateAppInput) => invokeCommand<AppView>('app_create', { input }),
  appImport: (text: string) => invokeCommand<AppView>('app_import', { signedManifestJson: text }),
  appRemove: (appId: string) => invokeCommand<null>('app_remove', { appId }),
  grantIssue: (input: GrantInput) => invokeCommand<GrantView>('grant_issue', { input }),
  grantRevoke: (capabilityId: string) => invokeCommand<null>('grant_revoke', { capabilityId }),
  grantsList: (appId?: string) => invokeCommand<GrantView[]>('grants_list', { appId: appId ?? null }),
  authorizeCheck: (appId: string, capability: AppCapability) =>
    invokeCommand<AuthorizeDecision>('authorize_check', { appId, capability }),
};

export type Api = typeof api;

export function isDesktopError(value: unknown): value is DesktopError {
  return (
    typeof value === 'object' &&
    value !== null &&
    'kind' in value &&
    'message' in value &&
    typeof value.message === 'string'
  );
}

/** A console error shows its message without its kind; a plain string rejection shows as it is. */
export function errorMessage(value: unknown): string {
  if (isDesktopError(value) || value instanceof Error) return value.message;
  return String(value);
}
