// Notes: the note store and the page "/notes", behind the module switch.
import { lazyPart } from '../../shell/lazy';
import { featureKind, type Feature } from '../../shell/feature';
import { NoteIcon } from '../../shell/ui';
import { noteContext, noteKindStore, useNoteStore } from './noteStore';

const NotesPage = lazyPart(() => import('./NotesPage').then((m) => m.NotesPage));

export const notesFeature: Feature = {
  id: 'notes',
  kinds: [featureKind('note', noteKindStore)],
  bind: (session) => {
    noteContext.userId = session.userId;
  },
  reset: () => useNoteStore.getState().reset(),
  routes: [{ path: '/notes', enabled: (s) => s.showNotes, element: () => <NotesPage /> }],
  entries: [
    {
      label: '笔记',
      icon: <NoteIcon />,
      enabled: (s) => s.showNotes,
      action: { route: '/notes' },
      header: 20,
      tab: { rank: 30 },
    },
  ],
};
