// Small form controls shared by the settings dialogs and the feature panels. Each one is a
// labelled row; the value lives with the caller and changes only through onChange.
import { useId, type ReactNode } from 'react';
import './ui.css';

export interface SwitchProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** A smaller line under the label, read out as the switch's description. */
  note?: ReactNode;
  icon?: ReactNode;
  disabled?: boolean;
  /** Shown under the row in red, and read out as part of the description. */
  error?: string | null;
}

/** An on/off switch row; clicking the label toggles it too. */
export function Switch({ label, checked, onChange, note, icon, disabled, error }: SwitchProps) {
  const id = useId();
  const described = [note ? `${id}-note` : '', error ? `${id}-error` : ''].filter(Boolean);
  return (
    <div className="ui-row ui-switch-row">
      {icon && (
        <span className="ui-row__icon" aria-hidden="true">
          {icon}
        </span>
      )}
      <div className="ui-row__text">
        <label htmlFor={id} className="ui-row__label">
          {label}
        </label>
        {note && (
          <span id={`${id}-note`} className="ui-row__note">
            {note}
          </span>
        )}
        {error && (
          <span id={`${id}-error`} className="ui-row__error" role="alert">
            {error}
          </span>
        )}
      </div>
      <button
        id={id}
        type="button"
        role="switch"
        aria-checked={checked}
        aria-describedby={described.length > 0 ? described.join(' ') : undefined}
        className="ui-switch"
        disabled={disabled}
        onClick={() => onChange(!checked)}
      >
        <span className="ui-switch__thumb" />
      </button>
    </div>
  );
}

export interface SliderProps {
  label: string;
  min: number;
  max: number;
  step?: number;
  value: number;
  onChange: (value: number) => void;
  /** The value as shown beside the slider and read out; the plain number by default. */
  formatValue?: (value: number) => string;
}

export function Slider({ label, min, max, step = 1, value, onChange, formatValue }: SliderProps) {
  const id = useId();
  const text = formatValue ? formatValue(value) : String(value);
  return (
    <div className="ui-row">
      <label htmlFor={id} className="ui-row__label">
        {label}
      </label>
      <div className="ui-row__control">
        <input
          id={id}
          type="range"
          className="ui-slider"
          min={min}
          max={max}
          step={step}
          value={value}
          aria-valuetext={text}
          onChange={(e) => onChange(Number(e.target.value))}
        />
        <output htmlFor={id} className="ui-row__value">
          {text}
        </output>
      </div>
    </div>
  );
}

export interface ColorFieldProps {
  label: string;
  /** "#RRGGBB" in either case. */
  value: string;
  onChange: (value: string) => void;
}

/** A colour picker with its value beside it in upper case. */
export function ColorField({ label, value, onChange }: ColorFieldProps) {
  const id = useId();
  return (
    <div className="ui-row">
      <label htmlFor={id} className="ui-row__label">
        {label}
      </label>
      <div className="ui-row__control">
        <input
          id={id}
          type="color"
          className="ui-color"
          value={value.toLowerCase()}
          onChange={(e) => onChange(e.target.value)}
        />
        <output htmlFor={id} className="ui-row__value ui-row__value--mono">
          {value.toUpperCase()}
        </output>
      </div>
    </div>
  );
}

export interface SelectOption<T extends string | number> {
  value: T;
  label: string;
}

export interface SelectProps<T extends string | number> {
  label: string;
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
}

/** A drop-down list; the options' values come back with their own type. */
export function Select<T extends string | number>({
  label,
  value,
  options,
  onChange,
}: SelectProps<T>) {
  const id = useId();
  return (
    <div className="ui-row">
      <label htmlFor={id} className="ui-row__label">
        {label}
      </label>
      <select
        id={id}
        className="ui-select"
        value={String(value)}
        onChange={(e) => {
          const chosen = options.find((o) => String(o.value) === e.target.value);
          if (chosen) onChange(chosen.value);
        }}
      >
        {options.map((o) => (
          <option key={String(o.value)} value={String(o.value)}>
            {o.label}
          </option>
        ))}
      </select>
    </div>
  );
}

export interface TabsProps<T extends string> {
  /** Names the tab list for assistive technology. */
  label?: string;
  value: T;
  options: readonly SelectOption<T>[];
  /** Called with a tab other than the chosen one. */
  onChange: (value: T) => void;
}

/** A row of tabs, the chosen one underlined in the brand colour. */
export function Tabs<T extends string>({ label, value, options, onChange }: TabsProps<T>) {
  return (
    <div className="ui-tabs" role="tablist" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="tab"
          aria-selected={o.value === value}
          className={`ui-tab${o.value === value ? ' ui-tab--on' : ''}`}
          onClick={() => o.value !== value && onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
