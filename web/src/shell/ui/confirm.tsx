// Asking for confirmation from anywhere: `useConfirm.getState().confirm({...})` shows the
// dialog through the one mounted <ConfirmHost/> and resolves with the user's answer.
import { create } from 'zustand';
import { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';

export type ConfirmOptions = Omit<ConfirmDialogProps, 'busy' | 'onConfirm' | 'onCancel'> & {
  /**
   * Runs after the user confirms while the dialog shows itself busy. The promise of confirm
   * resolves true once it has finished, or rejects with its error; the dialog closes either way.
   */
  action?: () => unknown;
};

interface ConfirmRequest {
  id: number;
  options: ConfirmOptions;
  resolve: (confirmed: boolean) => void;
  reject: (error: unknown) => void;
}

export interface ConfirmState {
  request: ConfirmRequest | null;
  busy: boolean;
  /** Shows the dialog; true when confirmed, false when cancelled or replaced by another request. */
  confirm: (options: ConfirmOptions) => Promise<boolean>;
  /** The user's answer to the dialog shown; ignored while its action runs. */
  answer: (confirmed: boolean) => void;
}

let nextId = 1;

const initialState = { request: null, busy: false };

export const useConfirm = create<ConfirmState>()((set, get) => ({
  ...initialState,

  confirm: (options) =>
    new Promise<boolean>((resolve, reject) => {
      const { request: shown, busy } = get();
      // A question nobody can answer any more is taken as "no"; one whose action is already
      // running settles by that action.
      if (shown && !busy) shown.resolve(false);
      set({ request: { id: nextId++, options, resolve, reject }, busy: false });
    }),

  answer: (confirmed) => {
    const { request, busy } = get();
    if (!request || busy) return;
    const action = request.options.action;
    if (!confirmed || !action) {
      set({ request: null });
      request.resolve(confirmed);
      return;
    }
    set({ busy: true });
    const settle = () => {
      if (get().request === request) set({ request: null, busy: false });
    };
    Promise.resolve()
      .then(action)
      .then(
        () => {
          settle();
          request.resolve(true);
        },
        (error: unknown) => {
          settle();
          request.reject(error);
        },
      );
  },
}));

/** Drops any question shown, for a clean start in tests. */
export function resetConfirmForTests(): void {
  useConfirm.setState(initialState);
}

/** Mounted once at the root: shows the question asked through useConfirm, if any. */
export function ConfirmHost() {
  const request = useConfirm((s) => s.request);
  const busy = useConfirm((s) => s.busy);
  const answer = useConfirm((s) => s.answer);
  if (!request) return null;
  const { title, message, confirmText, cancelText, destructive, hideCancel } = request.options;
  return (
    <ConfirmDialog
      key={request.id}
      title={title}
      message={message}
      confirmText={confirmText}
      cancelText={cancelText}
      destructive={destructive}
      hideCancel={hideCancel}
      busy={busy}
      onConfirm={() => answer(true)}
      onCancel={() => answer(false)}
    />
  );
}
