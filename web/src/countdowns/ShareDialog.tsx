// "分享卡片": one countdown day as a portrait picture in three templates, previewed and saved as
// a PNG. The card data comes from the core once, when the dialog opens, so the picture does not
// change under the user at midnight; the photo stays on this device and is looked up at open.
import { useEffect, useMemo, useRef, useState } from 'react';
import { countdownCards, toDateKey, type CountdownCard } from '../core';
import type { HostChannel } from '../platform/host';
import { saveFile } from '../platform/files';
import type { Anniversary } from '../store';
import { Panel } from '../shell/ui';
import { serviceErrorText } from '../sync/serviceClient';
import { syncContext } from '../sync/syncEngine';
import {
  browserShareEnvironment,
  renderSharePicture,
  SHARE_TEMPLATES,
  shareFileName,
  type ShareEnvironment,
  type SharePhoto,
  type ShareTemplateId,
} from './shareImage';
import './share.css';

export interface ShareDialogProps {
  anniversary: Anniversary;
  onClose: () => void;
  /** The date key the card counts from; today (by the sync clock) unless given. */
  today?: string;
  /** Where pictures are drawn and photos decoded; the page's canvas unless given. */
  environment?: ShareEnvironment;
  /** The host channel saving goes through; the page's own unless given (null: a browser). */
  channel?: HostChannel | null;
}

export const NO_PHOTO_TEXT = '该纪念日还没有照片，先在纪念日编辑里上传吧';
const HINT_TAIL = ' · 1080×1350 分享图（微信 / 朋友圈友好），保存后可发送给好友。';
const PNG_FILTERS = [{ name: 'PNG 图片', extensions: ['png'] }];

/** Looking the photo up; none stored; stored (null when it could not be decoded). */
type PhotoState =
  { kind: 'looking' } | { kind: 'none' } | { kind: 'stored'; photo: SharePhoto | null };

function cardOf(anniversary: Anniversary, today: string): CountdownCard | null {
  try {
    return countdownCards([anniversary], today)[0] ?? null;
  } catch {
    return null;
  }
}

export function ShareDialog({
  anniversary,
  onClose,
  today,
  environment = browserShareEnvironment,
  channel,
}: ShareDialogProps) {
  const [card] = useState(() =>
    cardOf(anniversary, today ?? toDateKey(new Date(syncContext.now()))),
  );
  const [template, setTemplate] = useState<ShareTemplateId>('gradient');
  const [photoState, setPhotoState] = useState<PhotoState>({ kind: 'looking' });
  const [notice, setNotice] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const open = useRef(true);
  // "照片" chosen before the lookup answered: applied once it has.
  const photoWanted = useRef(false);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    void (async () => {
      let dataUrl: string | null = null;
      try {
        dataUrl = await syncContext.repository().getAnnImage(anniversary.id);
      } catch {
        // An unreadable photo store leaves the card without a photo, like a missing photo.
      }
      if (!current) return;
      if (!dataUrl) {
        setPhotoState({ kind: 'none' });
        if (photoWanted.current) setNotice(NO_PHOTO_TEXT);
        return;
      }
      let photo: SharePhoto | null = null;
      try {
        photo = await environment.loadPhoto(dataUrl);
      } catch {
        // A photo that cannot be decoded leaves the photo template without one.
      }
      if (!current) return;
      setPhotoState({ kind: 'stored', photo });
      if (photoWanted.current) setTemplate('photo');
    })();
    return () => {
      current = false;
    };
  }, [anniversary.id, environment]);

  const drawnPhoto = template === 'photo' && photoState.kind === 'stored' ? photoState.photo : null;
  const picture = useMemo(
    () => (card ? renderSharePicture(environment, card, template, drawnPhoto) : null),
    [environment, card, template, drawnPhoto],
  );

  const choose = (id: ShareTemplateId) => {
    photoWanted.current = id === 'photo' && photoState.kind === 'looking';
    setNotice(id === 'photo' && photoState.kind === 'none' ? NO_PHOTO_TEXT : '');
    if (id !== 'photo' || photoState.kind === 'stored') setTemplate(id);
  };

  const save = async () => {
    if (!picture || !card || saving) return;
    setSaving(true);
    setError('');
    try {
      const outcome = await saveFile(
        {
          defaultName: shareFileName(card.title, card.targetDate),
          filters: PNG_FILTERS,
          data: picture.bytes,
          mime: 'image/png',
        },
        channel,
      );
      if (outcome === 'saved') {
        // Closed meanwhile by the user: the file is written, there is nothing left to close.
        if (open.current) onClose();
        return;
      }
    } catch (e) {
      if (open.current) setError(serviceErrorText(e));
    }
    if (open.current) setSaving(false);
  };

  const dateLine = card?.dateLine ?? anniversary.target_date;

  return (
    <Panel title="分享卡片" onClose={onClose} className="share-dialog">
      <div className="share-preview">
        {picture ? (
          <img className="share-preview__image" src={picture.dataUrl} alt="分享卡片预览" />
        ) : (
          <div className="share-preview__failed">生成失败</div>
        )}
      </div>
      <div className="share-templates" role="group" aria-label="卡片样式">
        {SHARE_TEMPLATES.map((t) => (
          <button
            key={t.id}
            type="button"
            className={`share-template${template === t.id ? ' share-template--on' : ''}`}
            aria-pressed={template === t.id}
            onClick={() => choose(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {notice && (
        <p className="share-notice" role="status">
          {notice}
        </p>
      )}
      <button
        type="button"
        className="ui-button ui-button--primary share-save"
        disabled={!picture || saving}
        onClick={() => void save()}
      >
        {saving ? '保存中…' : '保存图片'}
      </button>
      {error && (
        <p className="share-error" role="alert">
          {error}
        </p>
      )}
      <p className="share-hint">
        {dateLine}
        {HINT_TAIL}
      </p>
    </Panel>
  );
}
