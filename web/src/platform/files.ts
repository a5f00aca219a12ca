// Saving a file the user names and reading a file the user picks: through the host's file
// dialogs and file service inside the desktop program, through a download and a file input in a
// browser. The host only reads and writes paths its own dialogs answered, so a path never comes
// from anywhere else.
import { toBase64 } from './base64';
import { hostChannel, type HostChannel } from './host';
import type { FileFilter } from './hostCommands';

export interface SaveFileOptions {
  /** The offered file name, without a folder: "倒数日.png". */
  defaultName: string;
  filters?: FileFilter[];
  /** The contents; text is written as UTF-8. */
  data: Uint8Array | string;
  /** The media type of a browser download. */
  mime: string;
}

/** "saved", or "cancelled" when the user closed the dialog. Write failures reject. */
export type SaveOutcome = 'saved' | 'cancelled';

export async function saveFile(
  options: SaveFileOptions,
  channel: HostChannel | null = hostChannel(),
): Promise<SaveOutcome> {
  if (channel) {
    const path = await channel.invoke('dialog_save', {
      defaultName: options.defaultName,
      ...(options.filters ? { filters: options.filters } : {}),
    });
    if (path === null) return 'cancelled';
    if (typeof options.data === 'string') {
      await channel.invoke('fs_write_file', { path, contents: options.data, encoding: 'utf8' });
    } else {
      await channel.invoke('fs_write_file', {
        path,
        contents: toBase64(options.data),
        encoding: 'base64',
      });
    }
    return 'saved';
  }
  const blob = new Blob([options.data as BlobPart], { type: options.mime });
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = options.defaultName;
    document.body.append(link);
    link.click();
    link.remove();
  } finally {
    // The download has taken its copy once click() returns; revoking later keeps slow engines safe.
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
  }
  return 'saved';
}

export interface OpenTextFileOptions {
  title?: string;
  filters?: FileFilter[];
  /** Files above this many bytes are refused before they are read. */
  maxBytes: number;
}

export interface PickedTextFile {
  name: string;
  text: string;
}

/** Thrown for a picked file that is larger than allowed. */
export class FileTooLargeError extends Error {
  constructor(readonly maxBytes: number) {
    super(`file larger than ${maxBytes} bytes`);
    this.name = 'FileTooLargeError';
  }
}

/** Lets the user pick one file and reads it as UTF-8 text; null when the user cancels. */
export async function openTextFile(
  options: OpenTextFileOptions,
  channel: HostChannel | null = hostChannel(),
): Promise<PickedTextFile | null> {
  if (channel) {
    const picked = await channel.invoke('dialog_open', {
      ...(options.title ? { title: options.title } : {}),
      ...(options.filters ? { filters: options.filters } : {}),
      multiple: false,
    });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (path === null || path === undefined) return null;
    const text = await channel.invoke('fs_read_file', { path, encoding: 'utf8' });
    if (new TextEncoder().encode(text).length > options.maxBytes) {
      throw new FileTooLargeError(options.maxBytes);
    }
    return { name: path.split(/[\\/]/).pop() ?? path, text };
  }
  const file = await pickBrowserFile(options.filters);
  if (!file) return null;
  if (file.size > options.maxBytes) throw new FileTooLargeError(options.maxBytes);
  return { name: file.name, text: await file.text() };
}

function pickBrowserFile(filters: FileFilter[] | undefined): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    if (filters) {
      input.accept = filters.flatMap((f) => f.extensions.map((e) => `.${e}`)).join(',');
    }
    // Attached while it is used: some engines open no chooser for a detached input.
    input.hidden = true;
    document.body.append(input);
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener('change', () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => done(null), { once: true });
    input.click();
  });
}
