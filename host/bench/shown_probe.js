// Resolves with the ms from navigation start to the frame after an element matching
// PROBE.selector enters the document (or {timedOut: true}). The bench prepends
// `const PROBE = {selector, timeoutMs}`.
/* global PROBE */
(() => {
  window.__tessalyProbe = new Promise((resolve) => {
    const check = () => {
      if (!document.querySelector(PROBE.selector)) return;
      observer.disconnect();
      requestAnimationFrame(() => resolve({ timedOut: false, shown: performance.now() }));
    };
    const observer = new MutationObserver(check);
    document.addEventListener('DOMContentLoaded', () => {
      observer.observe(document.body, { childList: true, subtree: true });
      check();
    });
    setTimeout(() => resolve({ timedOut: true }), PROBE.timeoutMs);
  });
})();
