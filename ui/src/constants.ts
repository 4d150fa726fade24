// The fixed lists of the console: capability ids and product kinds in contract order, and the grant
// lifetimes offered on a capability card.

export const CAPABILITIES = [
  'read_own_app_metadata',
  'read_own_credential_metadata',
  'rotate_own_credential',
  'send_test_webhook',
  'receive_webhook_events',
  'create_sandbox',
  'destroy_sandbox',
  'run_contract_test',
  'read_contract_results',
  'register_api_spec',
  'generate_sdk',
  'render_cockpit_panel',
  'invoke_bridge_connector',
  'invoke_flow_action',
  'read_policy_pack_metadata',
  'request_extension_approval',
] as const;

export type AppCapability = (typeof CAPABILITIES)[number];

export const PRODUCT_KINDS = [
  'orveladmin_cockpit',
  'orvelbridge_connector',
  'orvelflow_action',
  'orvelpolicy_pack',
  'orveldeploy_service',
] as const;

export type ProductKind = (typeof PRODUCT_KINDS)[number];

/** The extension target that the new-app form starts with. */
export const DEFAULT_PRODUCT_KIND: ProductKind = 'orvelbridge_connector';

export const TTL_CHOICES: readonly { label: string; seconds: number }[] = [
  { label: '1 hour', seconds: 3600 },
  { label: '1 day', seconds: 86400 },
  { label: '7 days', seconds: 604800 },
  { label: '30 days', seconds: 2592000 },
];

/** "1 day" is preselected. */
export const DEFAULT_TTL_SECONDS = TTL_CHOICES[1].seconds;

/** The most characters (Unicode scalar values) that an app name may hold, as the engine counts them. */
export const APP_NAME_MAX_CHARACTERS = 128;
