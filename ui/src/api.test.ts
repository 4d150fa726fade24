// The command functions' names and argument objects, and how rejections become messages.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api, errorMessage, invokeCommand, isDesktopError } from './api';

describe('isDesktopError and errorMessage', () => {
  it.each([
    ['a console error, shown without its kind', { kind: 'not_found', message: 'app 1 not found' }, true, 'app 1 not found'],
    ['a plain-string rejection, shown whole', 'invalid args `appId` for command `app_remove`: x', false, 'invalid args `appId` for command `app_remove`: x'],
    ['an Error', new Error('Failed to fetch'), false, 'Failed to fetch'],
    ['an object whose message is not text', { kind: 'invalid', message: 5 }, false, '[object Object]'],
    ['an object without a kind', { message: 'no kind' }, false, '[object Object]'],
    ['null', null, false, 'null'],
    ['a number', 42, false, '42'],
  ])('%s', (_, value, desktop, shown) => {
    expect(isDesktopError(value)).toBe(desktop);
    expect(errorMessage(value)).toBe(shown);
  });
});

describe('api', () => {
  afterEach(() => vi.unstubAllGlobals());

  const invoke = vi.fn(() => Promise.resolve('answer'));
  const withBridge = () => {
    invoke.mockClear();
    vi.stubGlobal('window', { __ORVEL_BRIDGE__: { invoke } });
  };

  const input = { name: 'n', extension_target: 'orvelflow_action', declared_capabilities: ['generate_sdk'] } as const;
  const grant = { app_id: 'a', capability: 'generate_sdk', ttl_seconds: 3600 } as const;

  it.each([
    ['identityGet', () => api.identityGet(), 'identity_get', {}],
    ['capabilityCatalog', () => api.capabilityCatalog(), 'capability_catalog', {}],
    ['appsList', () => api.appsList(), 'apps_list', {}],
    ['appCreate', () => api.appCreate({ ...input, declared_capabilities: [...input.declared_capabilities] }), 'app_create', { input }],
    ['appImport keeps the text as typed', () => api.appImport('  {} \n'), 'app_import', { signedManifestJson: '  {} \n' }],
    ['appRemove', () => api.appRemove('a'), 'app_remove', { appId: 'a' }],
    ['grantIssue', () => api.grantIssue(grant), 'grant_issue', { input: grant }],
    ['grantRevoke', () => api.grantRevoke('c'), 'grant_revoke', { capabilityId: 'c' }],
    ['grantsList without an app', () => api.grantsList(), 'grants_list', { appId: null }],
    ['grantsList of one app', () => api.grantsList('a'), 'grants_list', { appId: 'a' }],
    ['authorizeCheck', () => api.authorizeCheck('a', 'generate_sdk'), 'authorize_check', { appId: 'a', capability: 'generate_sdk' }],
  ])('%s', async (_, call, command, args) => {
    withBridge();
    await expect(call()).resolves.toBe('answer');
    expect(invoke).toHaveBeenCalledExactlyOnceWith(command, args, undefined);
  });

  it('passes the rejection value on unchanged', async () => {
    const failure = { kind: 'invalid', message: 'bad' };
    vi.stubGlobal('window', { __ORVEL_BRIDGE__: { invoke: () => Promise.reject(failure) } });
    await expect(api.appsList()).rejects.toBe(failure);
  });

  it('rejects with a text when the bridge is missing', async () => {
    vi.stubGlobal('window', {});
    await expect(invokeCommand('apps_list')).rejects.toMatch(/bridge is missing/);
  });
});
