// The translator: three dictionaries, the locale store and the lookup with its fallbacks
// (current locale, then English, then the key itself). Texts are plain text; placeholder values
// are inserted as they are, never interpreted.

import { useCallback } from "react";
import { create } from "zustand";
import { en, type Dictionary, type TranslationKey } from "./locales/en";
import { es } from "./locales/es";
import { pt } from "./locales/pt";

export type Locale = "en" | "pt" | "es";
export type { TranslationKey };
export type TranslationParams = Record<string, string | number>;
export type Translate = (key: TranslationKey | (string & {}), params?: TranslationParams) => string;

export const LOCALES: readonly Locale[] = ["en", "pt", "es"];

export const localeNames: Record<Locale, string> = {
  en: "English",
  pt: "Português",
  es: "Español",
};

export const dictionaries: Record<Locale, Dictionary> = { en, pt, es };

/**
 * Fills each named placeholder's first occurrence. Positions are found in the text as written,
 * so a value that itself contains "{name}" or "$&" comes out exactly as given.
 */
export function fillPlaceholders(text: string, params: TranslationParams): string {
  const slots: { start: number; end: number; value: string }[] = [];
  for (const [name, value] of Object.entries(params)) {
    const token = `{${name}}`;
    const start = text.indexOf(token);
    if (start >= 0) slots.push({ start, end: start + token.length, value: String(value) });
  }
  slots.sort((a, b) => a.start - b.start);
  let out = "";
  let cursor = 0;
  for (const slot of slots) {
    out += text.slice(cursor, slot.start) + slot.value;
    cursor = slot.end;
  }
  return out + text.slice(cursor);
}

function has(dict: Dictionary | undefined, key: string): dict is Dictionary {
  return dict !== undefined && Object.prototype.hasOwnProperty.call(dict, key);
}

/** The text of `key` in `locale`; an unknown locale or key falls back to English, then the key. */
export function lookup(locale: string, key: string, params?: TranslationParams): string {
  const dict = Object.hasOwn(dictionaries, locale) ? dictionaries[locale as Locale] : undefined;
  let text: string;
  if (has(dict, key)) text = dict[key as TranslationKey];
  else if (has(en, key)) text = en[key as TranslationKey];
  else text = key;
  return params ? fillPlaceholders(text, params) : text;
}

interface I18nState {
  /** Kept as given, even when it names no dictionary (an edited settings file): such a locale reads English. */
  locale: string;
  setLocale: (locale: string) => void;
}

// Saving the choice is the settings store's business: it follows this store, which knows nothing of it.
export const useI18n = create<I18nState>()((set) => ({
  locale: "en",
  setLocale: (locale) => set({ locale }),
}));

/** For code outside components: reads the locale at the moment of the call. */
export const translate: Translate = (key, params) => lookup(useI18n.getState().locale, key, params);

/** For components: re-renders on a change of locale. */
export function useTranslation(): Translate {
  const locale = useI18n((s) => s.locale);
  return useCallback<Translate>((key, params) => lookup(locale, key, params), [locale]);
}
