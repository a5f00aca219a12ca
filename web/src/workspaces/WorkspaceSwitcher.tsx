// The workspace switcher: a button naming the current workspace and, under it, the menu that
// chooses another one (closing the menu), answers pending invitations and, in management mode,
// creates, shares and deletes the account's own workspaces. The menu closes on a press outside it
// (but not on one in the confirmation it asked for) and on Escape.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Icon, useConfirm } from '../shell/ui';
import { serviceErrorText } from '../sync/serviceClient';
import { ShareDialog } from './ShareDialog';
import {
  ALL_WORKSPACES,
  isShared,
  MAX_WORKSPACE_NAME,
  NO_COLOR,
  SHARED_WORKSPACE_NAME,
  useWorkspaceStore,
  WORKSPACE_COLORS,
  type Share,
  type Workspace,
} from './workspaceStore';
import './workspaces.css';

export const ALL_WORKSPACES_NAME = '工作空间';
export const DELETE_WORKSPACE_MESSAGE =
  '确认删除该子工作空间？删除后其中的内容仍保留在「工作空间」下，共享将一并撤销。';

const FolderIcon = () => (
  <Icon size={16}>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
  </Icon>
);

function Dot({ color }: { color: string }) {
  return <span className="ws-dot" style={{ background: color || NO_COLOR }} aria-hidden="true" />;
}

/** "共享", with the owner in the tooltip. */
function SharedBadge({ workspace }: { workspace: Workspace }) {
  return (
    <span className="ws-badge" title={`由 ${workspace.shared_from ?? ''} 共享给你`}>
      共享
    </span>
  );
}

export function WorkspaceSwitcher() {
  const list = useWorkspaceStore((s) => s.list);
  const currentId = useWorkspaceStore((s) => s.currentId);
  const pending = useWorkspaceStore((s) => s.pendingShares);
  const [open, setOpen] = useState(false);
  const [managing, setManaging] = useState(false);
  const [sharing, setSharing] = useState<Workspace | null>(null);
  const [error, setError] = useState('');
  const box = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  const current = currentId === ALL_WORKSPACES ? undefined : list.find((w) => w.id === currentId);

  const close = () => {
    setOpen(false);
    setManaging(false);
    setError('');
  };

  // A press outside closes the menu. The confirmation the menu asked for stands outside it in
  // the page, so presses are ignored while one is shown.
  useEffect(() => {
    if (!open) return;
    const onDown = (e: Event) => {
      if (useConfirm.getState().request !== null) return;
      if (box.current && e.target instanceof Node && !box.current.contains(e.target)) close();
    };
    // Escape with the focus outside the menu (its button was removed, as an answered
    // invitation's are) still closes it; inside, the menu's own handler does.
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== 'Escape' || e.isComposing || useConfirm.getState().request !== null) return;
      if (box.current && e.target instanceof Node && box.current.contains(e.target)) return;
      close();
      trigger.current?.focus();
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('touchstart', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('touchstart', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  // Opening moves the focus into the menu, so the keyboard continues there.
  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>('button')?.focus();
  }, [open]);

  const onMenuKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Escape' || e.nativeEvent.isComposing) return;
    e.preventDefault();
    e.stopPropagation();
    close();
    trigger.current?.focus();
  };

  const choose = (id: string) => {
    close();
    void useWorkspaceStore
      .getState()
      .setCurrent(id)
      .catch(() => undefined);
  };

  /** Runs a store operation; a failure shows its text in the menu. */
  const attempt = async (work: () => Promise<unknown>): Promise<boolean> => {
    setError('');
    try {
      await work();
      return true;
    } catch (e) {
      setError(serviceErrorText(e));
      return false;
    }
  };

  const askDelete = (workspace: Workspace) =>
    attempt(() =>
      useConfirm.getState().confirm({
        title: '删除子工作空间',
        message: DELETE_WORKSPACE_MESSAGE,
        confirmText: '删除',
        destructive: true,
        action: () => useWorkspaceStore.getState().remove(workspace.id),
      }),
    );

  const openShare = (workspace: Workspace) => {
    close();
    setSharing(workspace);
  };

  return (
    <div className="ws-switcher" ref={box}>
      <button
        ref={trigger}
        type="button"
        className="ws-trigger"
        title="切换工作空间"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => {
          if (open) return close();
          setOpen(true);
          // The lists are read again, so invitations and ended shares show without a restart.
          void useWorkspaceStore.getState().refresh();
        }}
      >
        {current && <Dot color={current.color} />}
        <FolderIcon />
        <span className="ws-trigger__name">{current?.name ?? ALL_WORKSPACES_NAME}</span>
        <span className={`ws-chevron${open ? ' ws-chevron--open' : ''}`} aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <div
          ref={menu}
          className="ws-menu"
          role="dialog"
          aria-label="切换工作空间"
          onKeyDown={onMenuKey}
        >
          <ul className="ws-entries">
            <li>
              <button
                type="button"
                className={`ws-entry${currentId === ALL_WORKSPACES ? ' ws-entry--on' : ''}`}
                aria-pressed={currentId === ALL_WORKSPACES}
                onClick={() => choose(ALL_WORKSPACES)}
              >
                <FolderIcon />
                <span className="ws-entry__name">{ALL_WORKSPACES_NAME}</span>
              </button>
            </li>
            {list.map((workspace) => {
              const on = workspace.id === currentId;
              const shared = isShared(workspace);
              return (
                <li key={workspace.id}>
                  <button
                    type="button"
                    className={`ws-entry${on ? ' ws-entry--on' : ''}`}
                    aria-pressed={on}
                    onClick={() => choose(workspace.id)}
                  >
                    <Dot color={workspace.color} />
                    <span className="ws-entry__name">{workspace.name}</span>
                    {shared && <SharedBadge workspace={workspace} />}
                  </button>
                  {managing && !shared && (
                    <div className="ws-entry__tools">
                      <button
                        type="button"
                        className="ws-link"
                        onClick={() => openShare(workspace)}
                      >
                        共享管理
                      </button>
                      <button
                        type="button"
                        className="ws-link ws-link--danger"
                        onClick={() => void askDelete(workspace)}
                      >
                        删除子工作空间
                      </button>
                    </div>
                  )}
                </li>
              );
            })}
          </ul>

          {pending.length > 0 && <PendingInvitations shares={pending} attempt={attempt} />}

          <button
            type="button"
            className="ws-link ws-manage"
            aria-pressed={managing}
            onClick={() => {
              setManaging(!managing);
              setError('');
            }}
          >
            {managing ? '完成' : '管理子空间'}
          </button>

          {managing && <CreationBox attempt={attempt} />}

          {error && (
            <p className="ws-error" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
      {sharing && <ShareDialog workspace={sharing} onClose={() => setSharing(null)} />}
    </div>
  );
}

type Attempt = (work: () => Promise<unknown>) => Promise<boolean>;

function PendingInvitations({ shares, attempt }: { shares: readonly Share[]; attempt: Attempt }) {
  const [busy, setBusy] = useState<string | null>(null);
  const respond = async (share: Share, accept: boolean) => {
    setBusy(share.id);
    await attempt(() => useWorkspaceStore.getState().respondInvite(share.id, accept));
    setBusy(null);
  };
  return (
    <section className="ws-invitations" aria-label="待处理邀请">
      <h3 className="ws-heading">{`待处理邀请（${shares.length}）`}</h3>
      <ul>
        {shares.map((share) => (
          <li key={share.id} className="ws-invitation">
            <span className="ws-invitation__name">
              {share.workspace_name || SHARED_WORKSPACE_NAME}
            </span>
            <span className="ws-invitation__from">{`来自 ${share.owner_email}`}</span>
            <span className="ws-invitation__buttons">
              <button
                type="button"
                className="ui-button ui-button--primary ws-small"
                disabled={busy !== null}
                onClick={() => void respond(share, true)}
              >
                接受
              </button>
              <button
                type="button"
                className="ui-button ws-small"
                disabled={busy !== null}
                onClick={() => void respond(share, false)}
              >
                拒绝
              </button>
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function CreationBox({ attempt }: { attempt: Attempt }) {
  const [name, setName] = useState('');
  const [color, setColor] = useState<string>(WORKSPACE_COLORS[0]);
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();

  const create = async () => {
    if (trimmed === '' || busy) return;
    setBusy(true);
    const done = await attempt(() => useWorkspaceStore.getState().create(trimmed, color));
    setBusy(false);
    if (done) setName('');
  };

  return (
    <div className="ws-create">
      <input
        className="ws-input"
        aria-label="新工作空间名"
        placeholder="新工作空间名（如：工作）"
        maxLength={MAX_WORKSPACE_NAME}
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
            e.preventDefault();
            void create();
          }
        }}
      />
      <div className="ws-colors" role="radiogroup" aria-label="颜色">
        {WORKSPACE_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            role="radio"
            aria-checked={color === c}
            aria-label={c}
            className={`ws-color${color === c ? ' ws-color--on' : ''}`}
            style={{ background: c }}
            onClick={() => setColor(c)}
          />
        ))}
      </div>
      <button
        type="button"
        className="ui-button ui-button--primary ws-small"
        disabled={trimmed === '' || busy}
        onClick={() => void create()}
      >
        新建
      </button>
    </div>
  );
}
