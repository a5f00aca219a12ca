import { afterEach, describe, expect, it } from 'vitest';
import type { ImportItem } from '../core';
import { adoptForeignRecords, transferContext } from './transferData';

const original = transferContext.userId;
afterEach(() => {
  transferContext.userId = original;
});

function item(id: string, userId: unknown): ImportItem {
  return {
    key: `task:${id}`,
    kind: 'task',
    label: 't',
    meta: '',
    error: '',
    id,
    record: { id, user_id: userId, content: 't' },
    create: null,
  };
}

describe('adoptForeignRecords', () => {
  it("gives another account's records to this one under ids derived from the old ones", async () => {
    transferContext.userId = () => 'me';
    const [foreign, own, none] = await adoptForeignRecords([
      item('a1', 'someone'),
      item('b2', 'me'),
      item('c3', ''),
    ]);
    expect(foreign!.record).toMatchObject({ user_id: 'me', content: 't' });
    expect(foreign!.id).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    expect(foreign!.record!.id).toBe(foreign!.id);
    expect(own!.record).toEqual({ id: 'b2', user_id: 'me', content: 't' });
    expect(none!.id).toBe('c3');
    // The same backup imported again finds the same ids; another account gets others.
    const [again] = await adoptForeignRecords([item('a1', 'someone')]);
    expect(again!.id).toBe(foreign!.id);
    transferContext.userId = () => 'you';
    const [theirs] = await adoptForeignRecords([item('a1', 'someone')]);
    expect(theirs!.id).not.toBe(foreign!.id);
  });
});
