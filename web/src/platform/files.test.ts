// Saving and opening files through a stand-in host channel.
import { describe, expect, it, vi } from 'vitest';
import { FileTooLargeError, openTextFile, saveFile } from './files';
import { fakeHostChannel } from './hostFake';

function host(answers: Record<string, unknown>) {
  const invoke = vi.fn((method: string) => Promise.resolve(answers[method]));
  return { invoke, channel: fakeHostChannel({ invoke, listen: () => () => {} }) };
}

describe('saveFile in the host', () => {
  it('writes bytes as base64 to the path the dialog answered, larger than one slice', async () => {
    const { invoke, channel } = host({ dialog_save: '/home/u/卡片.png', fs_write_file: null });
    const bytes = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 7) % 256);
    const outcome = await saveFile(
      {
        defaultName: '卡片.png',
        data: bytes,
        mime: 'image/png',
        filters: [{ name: 'PNG', extensions: ['png'] }],
      },
      channel,
    );
    expect(outcome).toBe('saved');
    expect(invoke).toHaveBeenCalledWith('dialog_save', {
      defaultName: '卡片.png',
      filters: [{ name: 'PNG', extensions: ['png'] }],
    });
    const [, params] = invoke.mock.calls[1] as unknown as [
      string,
      { path: string; contents: string; encoding: string },
    ];
    expect([params.path, params.encoding]).toEqual(['/home/u/卡片.png', 'base64']);
    expect(Uint8Array.from(atob(params.contents), (c) => c.charCodeAt(0))).toEqual(bytes);
  });

  it('writes nothing when the dialog is cancelled', async () => {
    const { invoke, channel } = host({ dialog_save: null });
    expect(
      await saveFile({ defaultName: 'a.txt', data: '文本', mime: 'text/plain' }, channel),
    ).toBe('cancelled');
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});

describe('openTextFile in the host', () => {
  it('reads the picked path, names the file, and refuses one too large', async () => {
    const { invoke, channel } = host({
      dialog_open: '/tmp/联系人.vcf',
      fs_read_file: 'BEGIN:VCARD',
    });
    expect(await openTextFile({ maxBytes: 100 }, channel)).toEqual({
      name: '联系人.vcf',
      text: 'BEGIN:VCARD',
    });
    expect(invoke).toHaveBeenLastCalledWith('fs_read_file', {
      path: '/tmp/联系人.vcf',
      encoding: 'utf8',
    });
    await expect(openTextFile({ maxBytes: 5 }, channel)).rejects.toBeInstanceOf(FileTooLargeError);
    expect(await openTextFile({ maxBytes: 5 }, host({ dialog_open: null }).channel)).toBeNull();
  });
});
