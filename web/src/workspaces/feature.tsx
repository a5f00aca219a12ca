// Workspaces and sharing: the workspace store, filled after the sync engine's hydrate and emptied
// at sign-out. The switcher and the share dialog live in the calendar page's header; the editors
// embed the workspace selector.
import type { Feature } from '../shell/feature';
import { useWorkspaceStore, workspaceContext } from './workspaceStore';

export const workspacesFeature: Feature = {
  id: 'workspaces',
  bind: (binding) => {
    workspaceContext.sweep = binding.sweepWorkspace;
  },
  afterHydrate: () => useWorkspaceStore.getState().hydrate(),
  reset: () => useWorkspaceStore.getState().reset(),
};
