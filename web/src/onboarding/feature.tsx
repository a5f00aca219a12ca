// The first-run guide, over the page once signed in, until this device has skipped or finished it.
import { lazyPart } from '../shell/lazy';
import type { Feature } from '../shell/feature';
import { useGuide } from './guide';
import './onboarding.css';

const FirstRunGuideHost = lazyPart(() =>
  import('./FirstRunGuide').then((m) => m.FirstRunGuideHost),
);

export const onboardingFeature: Feature = {
  id: 'onboarding',
  panels: [
    {
      // The flag is this folder's own (the device's mark), so the host stays mounted and decides.
      id: 'first-run-guide',
      isOpen: () => true,
      close: () => useGuide.getState().finish(),
      render: () => <FirstRunGuideHost />,
    },
  ],
};
