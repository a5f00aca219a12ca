// Parts loaded on first use: drawn once loaded, loaded ahead by loadLazyParts, tried again after
// a failed load.
// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { describe, expect, it } from 'vitest';
import { lazyPart, loadLazyParts } from './lazy';

function Greeting({ name }: { name: string }) {
  return <p>你好，{name}</p>;
}

describe('lazyPart', () => {
  it('draws the part once loaded, and loadLazyParts loads it ahead exactly once', async () => {
    let loads = 0;
    const Part = lazyPart(async () => {
      loads++;
      return Greeting;
    });
    await loadLazyParts();
    await loadLazyParts();
    expect(loads).toBe(1);
    render(
      <Suspense fallback={<p>…</p>}>
        <Part name="小明" />
      </Suspense>,
    );
    expect(await screen.findByText('你好，小明')).toBeTruthy();
    expect(loads).toBe(1);
  });

  it('loads again after a failed load', async () => {
    let attempts = 0;
    const Part = lazyPart(async () => {
      if (++attempts === 1) throw new Error('chunk request failed');
      return Greeting;
    });
    await loadLazyParts();
    expect(attempts).toBe(1);
    render(
      <Suspense fallback={<p>…</p>}>
        <Part name="小红" />
      </Suspense>,
    );
    expect(await screen.findByText('你好，小红')).toBeTruthy();
    expect(attempts).toBe(2);
  });
});
