// The workspace choice of the editors, "归属工作空间": the main workspace and each workspace of the
// list by name. Nothing shows while the account has no workspace, and an editor then leaves the
// record's workspace to its store.
import { useState } from 'react';
import { Select, type SelectOption } from '../shell/ui';
import { defaultWorkspace, useWorkspaceStore } from './workspaceStore';

export const WORKSPACE_SELECT_LABEL = '归属工作空间';
export const MAIN_WORKSPACE_NAME = '主工作空间';

export interface WorkspaceSelectProps {
  /** The chosen workspace's id; null for the main workspace. */
  value: string | null;
  onChange: (value: string | null) => void;
}

export function WorkspaceSelect({ value, onChange }: WorkspaceSelectProps) {
  const list = useWorkspaceStore((s) => s.list);
  if (list.length === 0) return null;
  const options: SelectOption<string>[] = [
    { value: '', label: MAIN_WORKSPACE_NAME },
    ...list.map((w) => ({ value: w.id, label: w.name })),
  ];
  return (
    <Select
      label={WORKSPACE_SELECT_LABEL}
      value={value ?? ''}
      options={options}
      onChange={(id) => onChange(id === '' ? null : id)}
    />
  );
}

/**
 * An editor's workspace choice: preset to `initial` when given (the record's own), else to the
 * current workspace (the main one while "all" is current). `chosen` is what a create or update
 * should name: the choice while the selector shows, otherwise nothing.
 */
export function useWorkspaceChoice(initial?: string | null): {
  value: string | null;
  setValue: (value: string | null) => void;
  chosen: { sub_account_id?: string | null };
} {
  const [value, setValue] = useState<string | null>(() =>
    initial !== undefined ? initial : defaultWorkspace(),
  );
  const shown = useWorkspaceStore((s) => s.list.length > 0);
  return { value, setValue, chosen: shown ? { sub_account_id: value } : {} };
}
