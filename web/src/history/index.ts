// The history viewer: earlier versions of records, from this device and from the service.
export { HistoryDialog, type HistoryDialogProps } from './HistoryDialog';
export type { HistoryFilter } from './historyRows';
