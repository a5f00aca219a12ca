import { describe, expect, it } from 'vitest';
import { shadeLevel } from './taskLines';

describe('shadeLevel', () => {
  it.each([
    [0, 0],
    [1, 1],
    [2, 2],
    [3, 2],
    [4, 3],
    [5, 3],
    [6, 4],
    [40, 4],
  ])('%i completed tasks shade level %i', (count, level) => {
    expect(shadeLevel(count)).toBe(level);
  });
});
