// "共享 · {name}": invites a member to one of the account's workspaces by e-mail and lists the
// invitations sent for it, each of which can be revoked.
import { useEffect, useState } from 'react';
import { Panel, useConfirm } from '../shell/ui';
import { serviceErrorText } from '../sync/serviceClient';
import { MAX_MEMBERS, useWorkspaceStore, type Share, type Workspace } from './workspaceStore';
import './workspaces.css';

export const INVITE_SENT = '邀请已发出，等待对方接受。';
export const REVOKE_MESSAGE = '撤销后对方将无法再访问该工作空间，其本地数据会被清扫。';

export interface ShareDialogProps {
  workspace: Workspace;
  onClose: () => void;
}

export function ShareDialog({ workspace, onClose }: ShareDialogProps) {
  const owned = useWorkspaceStore((s) => s.ownedShares);
  const confirming = useConfirm((s) => s.request !== null);
  const [email, setEmail] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [sent, setSent] = useState(false);
  const members = owned.filter((s) => s.workspace_id === workspace.id);

  // The members' answers arrive with the share lists: read them again on opening.
  useEffect(() => {
    void useWorkspaceStore.getState().refresh();
  }, []);
  const address = email.trim();

  const invite = async () => {
    if (address === '' || busy) return;
    setBusy(true);
    setError('');
    setSent(false);
    try {
      await useWorkspaceStore.getState().invite(workspace.id, address);
      setEmail('');
      setSent(true);
    } catch (e) {
      setError(serviceErrorText(e));
    } finally {
      setBusy(false);
    }
  };

  const revoke = async (share: Share) => {
    setError('');
    setSent(false);
    try {
      await useConfirm.getState().confirm({
        title: '撤销共享',
        message: REVOKE_MESSAGE,
        confirmText: '撤销',
        destructive: true,
        action: () => useWorkspaceStore.getState().revoke(share.id),
      });
    } catch (e) {
      setError(serviceErrorText(e));
    }
  };

  return (
    <Panel
      title={`共享 · ${workspace.name}`}
      // The confirmation shown over the dialog answers Escape and the backdrop itself.
      onClose={() => !confirming && onClose()}
      size="sm"
      className="ws-share"
    >
      <p className="ws-share__text">
        {`被邀请的成员接受后，双方在「${workspace.name}」下建的任务与纪念日互相可见、可编辑； 提醒/笔记/课程/习惯等私人数据不共享。`}
      </p>
      <div className="ws-share__invite">
        <input
          type="email"
          className="ws-input"
          aria-label="邀请邮箱"
          placeholder="对方注册邮箱，如 name@example.com"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void invite();
            }
          }}
        />
        <button
          type="button"
          className="ui-button ui-button--primary"
          disabled={address === '' || busy}
          onClick={() => void invite()}
        >
          邀请
        </button>
      </div>
      {sent && (
        <p className="ws-share__sent" role="status">
          {INVITE_SENT}
        </p>
      )}
      {error && (
        <p className="ws-error" role="alert">
          {error}
        </p>
      )}
      <h3 className="ws-heading">{`成员（${members.length}/${MAX_MEMBERS}）`}</h3>
      {members.length === 0 ? (
        <p className="ws-share__empty">还没有邀请任何人。</p>
      ) : (
        <ul className="ws-members" aria-label="成员">
          {members.map((share) => (
            <li key={share.id} className="ws-member">
              <span className="ws-member__email">{share.member_email}</span>
              <span className={`ws-badge${share.status === 'active' ? ' ws-badge--active' : ''}`}>
                {share.status === 'active' ? '已接受' : '待接受'}
              </span>
              <button
                type="button"
                className="ws-link ws-link--danger"
                onClick={() => void revoke(share)}
              >
                撤销共享
              </button>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}
