// Global search: the header entry "全局搜索" with its dialog, and the page "/search". The search
// state hook (searchState.ts) is also what the command palette runs on its own input.
import { lazyPart } from '../shell/lazy';
import type { Feature } from '../shell/feature';
import { SearchDialogHost, useSearchDialog } from './SearchDialog';
import { SearchIcon } from './icons';
import './search.css';

const SearchPage = lazyPart(() => import('./SearchPage').then((m) => m.SearchPage));

export const searchFeature: Feature = {
  id: 'search',
  // A dialog left open at sign-out would come back with the next account.
  reset: () => useSearchDialog.getState().closeSearch(),
  routes: [{ path: '/search', element: () => <SearchPage /> }],
  panels: [
    {
      // The open flag is this folder's own (see SearchDialog), which the root does not watch:
      // the host stays mounted and shows the dialog while the flag is set.
      id: 'search',
      isOpen: () => true,
      close: () => useSearchDialog.getState().closeSearch(),
      render: (close) => <SearchDialogHost onClose={close} />,
    },
  ],
  entries: [
    {
      label: '全局搜索',
      icon: <SearchIcon />,
      action: { open: () => useSearchDialog.getState().openSearch() },
      // First of the header's entries; the task filter comes next.
      header: 4,
      narrowHeader: true,
    },
  ],
};
