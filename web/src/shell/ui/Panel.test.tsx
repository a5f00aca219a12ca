// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { Panel } from './Panel';
import { fakeWindowWidth, type FakeWindowWidth } from './testMedia';

let media: FakeWindowWidth | null = null;
afterEach(() => {
  cleanup();
  media?.restore();
  media = null;
});

function renderPanel(onClose = vi.fn()) {
  render(
    <Panel title="日历显示" onClose={onClose} footer={<button type="button">完成</button>}>
      <p>内容</p>
      <input aria-label="输入" />
    </Panel>,
  );
  const dialog = screen.getByRole('dialog', { name: '日历显示' });
  return { onClose, dialog, backdrop: dialog.parentElement! };
}

/** A page with a button that opens the panel, as screens use it. */
function PanelOpener() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        打开
      </button>
      {open && (
        <Panel title="功能模块" onClose={() => setOpen(false)}>
          <button type="button">第一</button>
          <button type="button">最后</button>
        </Panel>
      )}
    </>
  );
}

describe('Panel', () => {
  it('is a modal dialog named by its title, with a close button', () => {
    const { dialog, onClose } = renderPanel();
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(screen.getByText('内容')).toBeTruthy();
    expect(screen.getByRole('button', { name: '完成' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on a backdrop click but not on clicks inside', () => {
    const { onClose, dialog, backdrop } = renderPanel();
    fireEvent.click(screen.getByText('内容'));
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    // A selection dragged from inside out onto the backdrop.
    fireEvent.mouseDown(screen.getByText('内容'));
    fireEvent.click(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on Escape, but not while an input method is composing', () => {
    const { onClose } = renderPanel();
    const input = screen.getByLabelText('输入');
    fireEvent.keyDown(input, { key: 'Escape', isComposing: true });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('takes the focus on open, keeps Tab inside and gives the focus back on close', () => {
    render(<PanelOpener />);
    const opener = screen.getByRole('button', { name: '打开' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('dialog', { name: '功能模块' });
    expect(document.activeElement).toBe(dialog);

    const last = screen.getByRole('button', { name: '最后' });
    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '关闭' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);

    fireEvent.keyDown(last, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('leaves the focus and Escape to a dialog opened over it', () => {
    const onClose = vi.fn();
    const onCancel = vi.fn();
    render(
      <Panel title="数据导入" onClose={onClose}>
        <ConfirmDialog message="确定导入？" onConfirm={() => {}} onCancel={onCancel} />
      </Panel>,
    );
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '确认' }));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('opens centred in the wide layout and as a bottom sheet in the narrow one', () => {
    media = fakeWindowWidth(1280);
    const { backdrop } = renderPanel();
    expect(backdrop.dataset.placement).toBe('center');
    act(() => media!.resize(1023));
    expect(backdrop.dataset.placement).toBe('sheet');
    act(() => media!.resize(1024));
    expect(backdrop.dataset.placement).toBe('center');
  });

  it('keeps the page from scrolling while open', () => {
    document.body.style.overflow = 'auto';
    renderPanel();
    expect(document.body.style.overflow).toBe('hidden');
    cleanup();
    expect(document.body.style.overflow).toBe('auto');
  });

  it('closes the bottom sheet when its header is dragged down further than the distance', () => {
    media = fakeWindowWidth(800);
    const onClose = vi.fn();
    render(
      <Panel title="任务" onClose={onClose} dragCloseDistance={80} actions={<button>完成</button>}>
        <p>内容</p>
      </Panel>,
    );
    const header = screen.getByRole('heading', { name: '任务' }).parentElement!;
    const drag = (to: number) => {
      fireEvent.pointerDown(header, { clientY: 100, pointerId: 1 });
      fireEvent.pointerMove(header, { clientY: to, pointerId: 1 });
      fireEvent.pointerUp(header, { clientY: to, pointerId: 1 });
    };
    drag(170);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog').style.transform).toBe('');
    // A press on a header button is that button's, never the start of a drag.
    fireEvent.pointerDown(screen.getByRole('button', { name: '完成' }), { clientY: 100 });
    fireEvent.pointerMove(header, { clientY: 300 });
    fireEvent.pointerUp(header, { clientY: 300 });
    expect(onClose).not.toHaveBeenCalled();
    drag(181);
    expect(onClose).toHaveBeenCalledTimes(1);
    // The centred dialog does not drag.
    act(() => media!.resize(1280));
    drag(400);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
