// The entry of dist/host-bridge.js: the build wraps it in a function of its own, so the bridge
// adds nothing to the page's globals but __TESSALY_HOST__ and Notification.
import { installHostBridge } from './hostBridge';

installHostBridge(window as unknown as Parameters<typeof installHostBridge>[0]);
