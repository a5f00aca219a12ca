import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { coreVersion, initCore } from './core';
import { FEATURES } from './features';
import { connectFeatures, openLocalDatabase, Root, startSavedUserHydrate } from './shell/Root';
import './shell/theme.css';

performance.mark('tessaly:entry');

const root = createRoot(document.getElementById('root')!);
connectFeatures(FEATURES);
openLocalDatabase();

initCore().then(
  () => {
    // Tells the desktop host's tests and tools that the wasm core is running in this page.
    document.documentElement.dataset.coreVersion = coreVersion();
    performance.mark('tessaly:core-ready');
    startSavedUserHydrate(FEATURES);
    root.render(
      <StrictMode>
        <Root features={FEATURES} />
      </StrictMode>,
    );
  },
  (error: unknown) => {
    console.error('core failed to load', error);
    root.render(<p role="alert">无法加载日历核心，请重新启动应用</p>);
  },
);
