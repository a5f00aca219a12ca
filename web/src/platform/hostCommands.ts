// Every command and platform service the page may call on the desktop host, with its arguments and
// its answer. HostChannel.invoke takes its method and params from here, so a misspelt command or a
// wrong argument does not compile.
//
// The host's table (host/core/commands.cpp, services.cpp) and this map are held together by
// host/core/commands.json, the list of every entry's arguments with their JSON types: the host's
// tests compare its table with that file, and hostCommands.test.ts compares HOST_COMMAND_ARGS
// (which the compiler holds to HostCommands) with it. A new command goes into all three.

export interface PinButton {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface IpLocation {
  latitude: number;
  longitude: number;
  country_code: string;
}

export interface HttpFetchParams {
  url: string;
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  /** Default 10000, at most 600000. */
  timeoutMs?: number;
  /** Names the request for http_cancel. */
  requestId?: string;
}

export interface HttpFetchResult {
  status: number;
  statusText: string;
  /** Names in lower case, in the order received. */
  headers: [string, string][];
  body: string;
}

export interface FileFilter {
  name: string;
  /** Without the dot: "json". */
  extensions: string[];
}

export interface MessageDialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  buttons?: 'ok' | 'okCancel' | 'yesNo';
  okLabel?: string;
  cancelLabel?: string;
}

export interface OpenDialogOptions {
  title?: string;
  filters?: FileFilter[];
  multiple?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  /** A file name without a folder. */
  defaultName?: string;
  filters?: FileFilter[];
}

export type FileEncoding = 'utf8' | 'base64';

/** A command that takes no arguments. */
export type NoParams = Record<string, never>;

interface Entry<P, R> {
  params: P;
  result: R;
}

export interface HostCommands {
  // The host's own commands (host/core/commands.h).
  pin_to_desktop: Entry<{ pinned: boolean; btn?: PinButton }, null>;
  set_close_to_quit: Entry<{ enabled: boolean }, null>;
  set_quick_add_hotkey: Entry<{ hotkeyId: string }, null>;
  sync_reminders: Entry<{ payload: string }, null>;
  update_widget: Entry<{ payload: string }, null>;
  ip_locate_direct: Entry<NoParams, IpLocation>;
  /** A phone host answers the downloaded package's path; the desktop always refuses. */
  download_update_apk: Entry<{ url: string }, string>;
  install_update_apk: Entry<{ path: string }, null>;

  // The platform services (host/core/services.h).
  app_name: Entry<NoParams, string>;
  app_version: Entry<NoParams, string>;
  app_identifier: Entry<NoParams, string>;
  http_fetch: Entry<HttpFetchParams, HttpFetchResult>;
  /** Whether such a request was running. */
  http_cancel: Entry<{ requestId: string }, boolean>;
  /** null: the user has not decided. */
  notification_is_permission_granted: Entry<NoParams, boolean | null>;
  notification_request_permission: Entry<NoParams, 'granted' | 'denied' | 'prompt'>;
  notification_notify: Entry<{ title: string; body?: string }, null>;
  opener_open_url: Entry<{ url: string }, null>;
  autostart_enable: Entry<NoParams, null>;
  autostart_disable: Entry<NoParams, null>;
  autostart_is_enabled: Entry<NoParams, boolean>;
  /** Whether OK or Yes was chosen. */
  dialog_message: Entry<MessageDialogOptions & { message: string }, boolean>;
  /** null when cancelled; the paths with `multiple`. */
  dialog_open: Entry<OpenDialogOptions, string | string[] | null>;
  dialog_save: Entry<SaveDialogOptions, string | null>;
  fs_write_file: Entry<{ path: string; contents: string; encoding?: FileEncoding }, null>;
  fs_read_file: Entry<{ path: string; encoding?: FileEncoding }, string>;
  window_close: Entry<NoParams, null>;
  window_minimize: Entry<NoParams, null>;
  window_toggle_maximize: Entry<NoParams, null>;
  window_start_dragging: Entry<NoParams, null>;
  window_is_maximized: Entry<NoParams, boolean>;
  window_is_fullscreen: Entry<NoParams, boolean>;
  window_set_fullscreen: Entry<{ fullscreen: boolean }, null>;
}

export type HostMethod = keyof HostCommands;
export type HostParams<M extends HostMethod> = HostCommands[M]['params'];
export type HostResult<M extends HostMethod> = HostCommands[M]['result'];

/** The params after the method, which may be left out when every argument is optional. */
export type HostArgs<M extends HostMethod> =
  Record<never, never> extends HostParams<M> ? [params?: HostParams<M>] : [params: HostParams<M>];

/** The JSON type of an argument as the host checks it. */
type ArgTypeOf<T> = [T] extends [boolean]
  ? 'boolean'
  : [T] extends [number]
    ? 'number'
    : [T] extends [string]
      ? 'string'
      : [T] extends [readonly unknown[]]
        ? 'array'
        : 'object';

type OptionalKeys<P> = { [K in keyof P]-?: object extends Pick<P, K> ? K : never }[keyof P];

/** What the host checks of each argument of P, derived from P itself. */
export type ArgSchema<P> = {
  [K in keyof P]-?: K extends OptionalKeys<P>
    ? `${ArgTypeOf<Exclude<P[K], undefined>>}?`
    : ArgTypeOf<P[K]>;
};

type NoArgs = { [key: string]: never };

/**
 * Every entry's arguments as the host's table declares them. The type ties each line to
 * HostCommands: a missing, extra, wrongly typed or wrongly optional argument does not compile.
 */
export const HOST_COMMAND_ARGS: {
  [M in HostMethod]: HostParams<M> extends NoParams ? NoArgs : ArgSchema<HostParams<M>>;
} = {
  pin_to_desktop: { pinned: 'boolean', btn: 'object?' },
  set_close_to_quit: { enabled: 'boolean' },
  set_quick_add_hotkey: { hotkeyId: 'string' },
  sync_reminders: { payload: 'string' },
  update_widget: { payload: 'string' },
  ip_locate_direct: {},
  download_update_apk: { url: 'string' },
  install_update_apk: { path: 'string' },
  app_name: {},
  app_version: {},
  app_identifier: {},
  http_fetch: {
    url: 'string',
    method: 'string?',
    headers: 'object?',
    body: 'string?',
    timeoutMs: 'number?',
    requestId: 'string?',
  },
  http_cancel: { requestId: 'string' },
  notification_is_permission_granted: {},
  notification_request_permission: {},
  notification_notify: { title: 'string', body: 'string?' },
  opener_open_url: { url: 'string' },
  autostart_enable: {},
  autostart_disable: {},
  autostart_is_enabled: {},
  dialog_message: {
    message: 'string',
    title: 'string?',
    kind: 'string?',
    buttons: 'string?',
    okLabel: 'string?',
    cancelLabel: 'string?',
  },
  dialog_open: { title: 'string?', filters: 'array?', multiple: 'boolean?' },
  dialog_save: { title: 'string?', defaultName: 'string?', filters: 'array?' },
  fs_write_file: { path: 'string', contents: 'string', encoding: 'string?' },
  fs_read_file: { path: 'string', encoding: 'string?' },
  window_close: {},
  window_minimize: {},
  window_toggle_maximize: {},
  window_start_dragging: {},
  window_is_maximized: {},
  window_is_fullscreen: {},
  window_set_fullscreen: { fullscreen: 'boolean' },
};
