// The platform's settings entry "版本与更新" (the menu offers it only inside a host).
import { useMemo } from 'react';
import type { Feature } from '../shell/feature';
import { hostChannel, openExternal, platformKind } from './host';
import { pagePlatformBridge } from './pageBridge';
import { VersionDialog } from './VersionDialog';

function VersionEntryDialog({ onClose }: { onClose: () => void }) {
  const bridge = pagePlatformBridge();
  // Fixed for the life of the page; made once so the dialog asks for the version once.
  const host = useMemo(() => {
    const channel = hostChannel();
    if (!channel) return null;
    return {
      platform: platformKind() === 'android' ? ('android' as const) : ('desktop' as const),
      channel,
      appVersion: bridge.deps.appVersion,
      check: bridge.manualCheck,
      openExternal: (url: string) => openExternal(url, channel),
    };
  }, [bridge]);
  return <VersionDialog host={host} onPostpone={bridge.postpone} onClose={onClose} />;
}

export const platformFeature: Feature = {
  id: 'platform',
  settings: { version: { dialog: (close) => <VersionEntryDialog onClose={close} /> } },
};
