import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { initCore } from './core';
import { App } from './shell/App';
import './shell/theme.css';

const root = createRoot(document.getElementById('root')!);

initCore().then(
  () =>
    root.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  (error: unknown) => {
    console.error('core failed to load', error);
    root.render(<p role="alert">无法加载日历核心，请重新启动应用</p>);
  },
);
