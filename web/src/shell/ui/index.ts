export { useLayout, useMediaQuery, NARROW_QUERY, type Layout } from './useLayout';
export { Modal, type ModalPlacement, type ModalProps } from './Modal';
export { Panel, type PanelProps, type PanelSize } from './Panel';
export { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export {
  ConfirmHost,
  resetConfirmForTests,
  useConfirm,
  type ConfirmOptions,
  type ConfirmState,
} from './confirm';
export {
  ColorField,
  Select,
  Slider,
  Switch,
  Tabs,
  type ColorFieldProps,
  type SelectOption,
  type SelectProps,
  type SliderProps,
  type SwitchProps,
  type TabsProps,
} from './controls';
export * from './icons';
