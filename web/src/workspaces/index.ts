// Workspaces and sharing: the store, the visibility rule the views filter with, the switcher,
// the share dialog and the editors' workspace selector.
export * from './workspaceStore';
export * from './visibility';
export { ShareDialog, INVITE_SENT, REVOKE_MESSAGE, type ShareDialogProps } from './ShareDialog';
export {
  MAIN_WORKSPACE_NAME,
  useWorkspaceChoice,
  WORKSPACE_SELECT_LABEL,
  WorkspaceSelect,
  type WorkspaceSelectProps,
} from './WorkspaceSelect';
export {
  ALL_WORKSPACES_NAME,
  DELETE_WORKSPACE_MESSAGE,
  WorkspaceSwitcher,
} from './WorkspaceSwitcher';
