// Where the end-to-end run's own tessaly-server listens and keeps its data; the Playwright
// configuration starts it, and tests read its database and mail outbox as an operator would.
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const e2ePort = Number(process.env.TESSALY_E2E_PORT ?? 8797);
export const e2eDataDir = join(tmpdir(), `tessaly-e2e-${e2ePort}`);
