// The first-run guide, over the page once signed in, until this device has skipped or finished it.
import type { Feature } from '../shell/feature';
import { FirstRunGuideHost } from './FirstRunGuide';
import { useGuide } from './guide';
import './onboarding.css';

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
