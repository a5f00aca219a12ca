// The page "/search": the same search as the header's dialog, as a page of its own with a way
// back to the calendar.
import { useState } from 'react';
import { Link } from 'react-router';
import { BackIcon } from '../shell/ui';
import { useSearchState, type SearchOptions } from './searchState';
import { SearchField, SearchOutcome } from './SearchView';

export function SearchPage(options: SearchOptions) {
  const [query, setQuery] = useState('');
  const state = useSearchState(query, options);
  return (
    <div className="search-page">
      <header className="search-page__header">
        <div>
          <h1 className="search-page__title">全局搜索</h1>
          <p className="search-page__subtitle">搜索任务、提醒和倒数日</p>
        </div>
        <Link to="/" className="ui-button search-page__back">
          <BackIcon />
          返回日历
        </Link>
      </header>
      <div className="search-body">
        <SearchField value={query} onChange={setQuery} autoFocus />
        <SearchOutcome query={query} state={state} />
      </div>
    </div>
  );
}
