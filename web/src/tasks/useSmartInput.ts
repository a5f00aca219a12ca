// Smart input for a task line: 400 ms after the user stops typing, dates and times written in
// Chinese are taken out of the line into the dialog's date and time. What the user typed is kept
// with the recognition, so "撤销" always brings back the exact text.
import { useEffect, useEffectEvent, useState } from 'react';
import { parseSmartInput, recognisedSomething, toDateKey } from '../core';

export const SMART_INPUT_DELAY_MS = 400;

export interface Recognition {
  /** The input as typed, before the recognised words were removed. */
  raw: string;
  date: string | null;
  time: string | null;
  /** The time field and the with-reminder flag as they were before the recognition. */
  previousTime: string;
  previousWithReminder: boolean;
}

export interface SmartInputFields {
  input: string;
  setInput: (text: string) => void;
  time: string;
  setTime: (time: string) => void;
  withReminder: boolean;
  setWithReminder: (on: boolean) => void;
  /** The display setting `smartParse`. */
  enabled: boolean;
  /** The current day; read when the recognition runs, so a dialog left open past midnight
   * counts from the new day. */
  today?: () => string;
}

export interface SmartInput {
  recognition: Recognition | null;
  /** Restores the typed text, the time and the with-reminder flag. */
  undo: () => void;
  /** Forgets the recognition, keeping the fields as they are (after a task was added). */
  clear: () => void;
}

export function useSmartInput({
  input,
  setInput,
  time,
  setTime,
  withReminder,
  setWithReminder,
  enabled,
  today = () => toDateKey(new Date()),
}: SmartInputFields): SmartInput {
  const [recognition, setRecognition] = useState<Recognition | null>(null);

  // Reads the time field and the flag as they stand when the wait ends.
  const recognise = useEffectEvent((text: string) => {
    const result = parseSmartInput(text.trim(), today());
    if (!result || !recognisedSomething(result)) return;
    setRecognition({
      raw: text,
      date: result.date,
      time: result.time,
      previousTime: time,
      previousWithReminder: withReminder,
    });
    setInput(result.text);
    if (result.time) {
      setTime(result.time);
      setWithReminder(true);
    }
  });

  useEffect(() => {
    if (!enabled || recognition || input.trim() === '') return;
    const timer = setTimeout(() => recognise(input), SMART_INPUT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [input, enabled, recognition]);

  const undo = () => {
    if (!recognition) return;
    setInput(recognition.raw);
    setTime(recognition.previousTime);
    setWithReminder(recognition.previousWithReminder);
    setRecognition(null);
  };

  return { recognition, undo, clear: () => setRecognition(null) };
}
