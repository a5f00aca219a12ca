// Seeds one website-data directory through the page itself: the saved session in local storage,
// as sign-in leaves it, and tasks in the page's local database in the interface's record shape.
// The bench prepends `const SEED = {session, tasks, userId}`; the value is {tasks: stored count}.
//
// The session is written at document start, before the interface's modules read it, so the page
// signs in at once, creates its database with its own schema and marks the account as its owner
// (the hydrate mark). The tasks then go into that database directly, with the meta rows that make
// the month grid show them: a past synchronisation (no placeholder grid waiting for the first pull)
// and today's postponing done (nothing rewritten at the next start).
/* global SEED */
(() => {
  localStorage.setItem('calendar.deviceId', SEED.session.deviceId);
  localStorage.setItem('calendar.auth', JSON.stringify({ ...SEED.session, role: 'user' }));
  localStorage.setItem('calendar.onboarding.done.v1', '1');

  const request = (r) =>
    new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  const hydrated = () =>
    new Promise((resolve, reject) => {
      if (performance.getEntriesByName('tessaly:hydrated').length > 0) return resolve();
      const observer = new PerformanceObserver((list) => {
        if (list.getEntriesByName('tessaly:hydrated').length > 0) {
          observer.disconnect();
          resolve();
        }
      });
      observer.observe({ type: 'mark', buffered: true });
      setTimeout(() => reject(new Error('the page never hydrated (signed in?)')), 60000);
    });
  const pad = (n) => String(n).padStart(2, '0');
  const dateKey = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

  window.__tessalyProbe = (async () => {
    await hydrated();
    const db = await request(indexedDB.open('calendar-local'));
    const today = new Date();
    // A year of tasks around today: several a day, about 830 in the month shown at start.
    const start = new Date(today.getFullYear(), today.getMonth() - 6, 1);
    const tx = db.transaction(['tasks', 'meta'], 'readwrite');
    const tasks = tx.objectStore('tasks');
    const now = Date.now();
    for (let i = 0; i < SEED.tasks; i++) {
      const day = new Date(start.getFullYear(), start.getMonth(), start.getDate() + (i % 365));
      tasks.put({
        id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
        user_id: SEED.userId,
        created_at: now - 86400000 + i,
        updated_at: now - 86400000 + i,
        deleted_at: null,
        sub_account_id: null,
        date: dateKey(day),
        content: `基准任务 ${i}：整理本周的会议纪要`,
        completed: i % 4 === 0,
        sort_order: i,
        postpone_count: 0,
        recurrence: '',
        count: null,
        finished: false,
        priority: ['', 'low', 'medium', 'high'][i % 4],
        time: i % 3 === 0 ? `${pad(i % 24)}:15` : '',
        subtasks: i % 5 === 0 ? [{ text: '一步', done: false }] : [],
        tags: [],
      });
    }
    const meta = tx.objectStore('meta');
    meta.put({ key: 'auth_user_id', value: SEED.userId });
    meta.put({ key: 'lastSyncAt', value: String(now) });
    meta.put({ key: 'lastPostponeDate', value: dateKey(today) });
    await new Promise((resolve, reject) => {
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error ?? new Error('seeding aborted'));
    });
    const count = await request(db.transaction('tasks').objectStore('tasks').count());
    db.close();
    return { tasks: count };
  })();
})();
