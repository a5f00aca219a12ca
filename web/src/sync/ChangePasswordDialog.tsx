// "修改密码": the signed-in user changes the password; the session stays as it is.
import { useState, type FormEvent } from 'react';
import { isValidPassword } from '../core';
import { Panel } from '../shell/ui';
import { serviceErrorText } from './serviceClient';
import './login.css';

interface ChangePasswordDialogProps {
  changePassword: (oldPassword: string, newPassword: string) => Promise<void>;
  onClose: () => void;
}

export function ChangePasswordDialog({ changePassword, onClose }: ChangePasswordDialogProps) {
  const [oldPassword, setOldPassword] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    setError('');
    setNotice('');
    if (!oldPassword) return setError('请输入原密码');
    if (!isValidPassword(newPassword)) return setError('新密码需至少 8 位且包含字母和数字');
    if (newPassword !== confirm) return setError('两次输入的新密码不一致');
    setBusy(true);
    try {
      await changePassword(oldPassword, newPassword);
      setNotice('密码已更新，下次登录请使用新密码');
      setOldPassword('');
      setNewPassword('');
      setConfirm('');
    } catch (failure) {
      setError(serviceErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const field = (
    label: string,
    hint: string,
    value: string,
    set: (v: string) => void,
    autoComplete: string,
  ) => (
    <label className="login__field">
      <span>{label}</span>
      <input
        type="password"
        placeholder={hint}
        maxLength={128}
        autoComplete={autoComplete}
        value={value}
        onChange={(e) => set(e.target.value)}
      />
    </label>
  );

  return (
    <Panel title="修改密码" onClose={onClose} size="sm">
      <form className="login__card login__card--plain" onSubmit={(e) => void submit(e)} noValidate>
        {field('原密码', '请输入原密码', oldPassword, setOldPassword, 'current-password')}
        {field(
          '新密码（至少 8 位，字母 + 数字）',
          '设置新密码',
          newPassword,
          setNewPassword,
          'new-password',
        )}
        {field('确认新密码', '再次输入新密码', confirm, setConfirm, 'new-password')}
        {error && (
          <p className="login__error" role="alert">
            <span aria-hidden="true">⚠</span> {error}
          </p>
        )}
        {notice && <p className="login__notice">✓ {notice}</p>}
        <button className="login__submit" type="submit" disabled={busy}>
          {busy ? '请稍候…' : '保存新密码'}
        </button>
      </form>
    </Panel>
  );
}
