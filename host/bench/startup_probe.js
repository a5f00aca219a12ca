// One start as the page sees it, every figure in ms from navigation start (the page's own
// Performance API): the first contentful paint; the frames that show the month grid, the
// placeholder or the real one ("grid"), and the real grid with the local tasks ("realGrid"); and
// for where the time goes, the navigation's milestones, the interface's own marks (entry,
// core-ready, hydrate start, records read, hydrated; null where the page sets none) and the
// slowest files. The bench prepends `const PROBE = {timeoutMs}`.
/* global PROBE */
(() => {
  const SELECTORS = {
    grid: '.root__content .cal-month',
    realGrid: '.root__content .cal-month:not(.cal-month--placeholder)',
  };
  let fcp = null;
  let fp = null;
  // Paint entries are taken as they arrive; one read at the end could miss them.
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.name === 'first-contentful-paint') fcp = entry.startTime;
        if (entry.name === 'first-paint') fp = entry.startTime;
      }
    }).observe({ type: 'paint', buffered: true });
  } catch {
    // no paint timing in this engine: reported as null
  }

  const shown = {};
  window.__tessalyProbe = new Promise((resolve) => {
    const finish = (timedOut) => {
      observer.disconnect();
      const nav = performance.getEntriesByType('navigation')[0];
      const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
      const resources = performance
        .getEntriesByType('resource')
        .map((r) => ({
          name: r.name.replace(/^tessaly:\/\/app/, ''),
          start: r.startTime,
          end: r.responseEnd,
        }))
        .sort((a, b) => b.end - b.start - (a.end - a.start))
        .slice(0, 6);
      const paints = performance.getEntriesByType('paint').map((p) => [p.name, p.startTime]);
      resolve({
        timedOut,
        fcp: fcp ?? paints.find(([n]) => n === 'first-contentful-paint')?.[1] ?? null,
        firstPaint: fp,
        grid: shown.grid ?? null,
        realGrid: shown.realGrid ?? null,
        cells: document.querySelectorAll('.root__content .cal-month [data-task-id]').length,
        navigation: nav
          ? {
              responseEnd: nav.responseEnd,
              domInteractive: nav.domInteractive,
              domContentLoaded: nav.domContentLoadedEventEnd,
              load: nav.loadEventEnd,
            }
          : null,
        marks: {
          entry: mark('tessaly:entry'),
          coreReady: mark('tessaly:core-ready'),
          hydrateStart: mark('tessaly:hydrate-start'),
          recordsRead: mark('tessaly:records-read'),
          hydrated: mark('tessaly:hydrated'),
        },
        resources,
      });
    };
    // The paint entry of the frame that showed the grid is queued after that frame's callbacks.
    const settle = (waited) => {
      const painted = fcp !== null || performance.getEntriesByName('first-contentful-paint').length;
      if (painted || waited >= 2000) finish(false);
      else setTimeout(() => settle(waited + 50), 50);
    };
    // The frame after an element enters the document is the one that shows it.
    const check = () => {
      for (const [name, selector] of Object.entries(SELECTORS)) {
        if (name in shown || !document.querySelector(selector)) continue;
        shown[name] = undefined;
        performance.mark(`tessaly-bench:${name}-in-document`);
        requestAnimationFrame(() => {
          performance.mark(`tessaly-bench:${name}-shown`);
          shown[name] = performance.now();
          if (Object.keys(SELECTORS).every((n) => shown[n] !== undefined)) settle(0);
        });
      }
    };
    const observer = new MutationObserver(check);
    document.addEventListener('DOMContentLoaded', () => {
      observer.observe(document.body, {
        childList: true,
        subtree: true,
        attributes: true,
        attributeFilter: ['class'],
      });
      check();
    });
    setTimeout(() => finish(true), PROBE.timeoutMs);
  });
})();
