// "全局搜索" from the calendar header: a centred dialog on the wide layout (closed by its close
// button, a click outside or Escape), a full-screen page with a back button on the narrow one
// (closed by the back button or Escape). The query lives above the two, so crossing the layout
// boundary while a search is shown keeps it.
import { useId, useRef, useState } from 'react';
import { create } from 'zustand';
import { BackIcon, Modal, Panel, useLayout } from '../shell/ui';
import { useSearchState, type SearchOptions } from './searchState';
import { SearchField, SearchOutcome } from './SearchView';

/** Whether the search dialog is open. UiPanels has no flag for it, so it is kept here. */
export interface SearchDialogState {
  open: boolean;
  openSearch(): void;
  closeSearch(): void;
}

export const useSearchDialog = create<SearchDialogState>()((set) => ({
  open: false,
  openSearch: () => set({ open: true }),
  closeSearch: () => set({ open: false }),
}));

export interface SearchDialogProps extends SearchOptions {
  onClose: () => void;
}

export function SearchDialog({ onClose, ...options }: SearchDialogProps) {
  const narrow = useLayout() === 'narrow';
  const [query, setQuery] = useState('');
  const state = useSearchState(query, options);
  const inputRef = useRef<HTMLInputElement>(null);
  const titleId = useId();

  const body = (
    <div className="search-body">
      <SearchField value={query} onChange={setQuery} inputRef={inputRef} />
      <SearchOutcome query={query} state={state} />
    </div>
  );

  if (!narrow) {
    return (
      <Panel
        title="全局搜索"
        onClose={onClose}
        size="lg"
        initialFocus={inputRef}
        className="search-dialog"
      >
        {body}
      </Panel>
    );
  }
  return (
    <Modal
      labelledBy={titleId}
      placement="sheet"
      onDismiss={onClose}
      initialFocus={inputRef}
      className="search-screen"
    >
      <header className="search-screen__bar">
        <button type="button" className="ui-icon-button" aria-label="返回" onClick={onClose}>
          <BackIcon />
        </button>
        <h2 id={titleId} className="search-screen__title">
          全局搜索
        </h2>
      </header>
      <div className="search-screen__content">{body}</div>
    </Modal>
  );
}

/**
 * Mounted over every page while signed in; shows the dialog while `useSearchDialog` says so.
 * `onClose` closes it through the same flag.
 */
export function SearchDialogHost({ onClose }: { onClose: () => void }) {
  const open = useSearchDialog((s) => s.open);
  return open ? <SearchDialog onClose={onClose} /> : null;
}
