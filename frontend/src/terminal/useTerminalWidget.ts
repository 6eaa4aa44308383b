// Creates the xterm.js widget of a view, once something needs it, with its fit, search and
// web-links add-ons and its handler of OSC 8 links, puts its DOM into the view only while the view is shown, lets its cursor
// blink only while something happens in it, and keeps its palette and fonts in step with the
// settings. Handlers are read through a reference, so the ones installed at creation always see
// the view's current state.

import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon, type ISearchResultChangeEvent } from "@xterm/addon-search";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { Terminal, type ITerminalOptions } from "@xterm/xterm";
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import type { ResolvedTheme } from "../theme/theme";
import { leaveColorQueriesToPage } from "./colorQuery";
import { restCursorWhenIdle } from "./cursorRest";
import { usePaneSize } from "./paneSize";
import { terminalFontFamily, terminalPalette } from "./terminalTheme";
import { searchingPalette } from "./searchColors";
import { openTerminalLink } from "./terminalLinks";
import { wirePrimarySelection } from "./primarySelection";
import { liftWidget, openForPaletteRequests, placeWidget } from "./widgetPlacement";
import { WidgetSlot } from "./widgetSlot";

export interface TerminalFonts {
  terminalFont: string;
  terminalFontSize: number;
  fontWeight: number;
  boldFontWeight: number;
  lineHeight: number;
  letterSpacing: number;
}

export interface WidgetHandlers {
  onKey: (e: KeyboardEvent) => boolean;
  onSearchResults: (e: ISearchResultChangeEvent | undefined) => void;
}

export interface TerminalWidget {
  terminal: Terminal;
  fit: FitAddon;
  search: SearchAddon;
  /** Ends the widget and its add-ons. */
  dispose(): void;
}

/** Refits after the first show: the container's size settles late. */
export const SETTLE_FIT_DELAYS_MS = [50, 150, 500];

type FontWeight = NonNullable<ITerminalOptions["fontWeight"]>;

export function fontOptions(fonts: TerminalFonts): ITerminalOptions {
  return {
    fontSize: fonts.terminalFontSize,
    fontFamily: terminalFontFamily(fonts.terminalFont),
    fontWeight: fonts.fontWeight as FontWeight,
    fontWeightBold: fonts.boldFontWeight as FontWeight,
    lineHeight: fonts.lineHeight,
    letterSpacing: fonts.letterSpacing,
  };
}

export function safeFit(fit: FitAddon): void {
  try {
    fit.fit();
  } catch {
    // A container without a size yet: the next fit catches up.
  }
}

/** What a widget reads when it is made and on each key. */
export interface WidgetInputs {
  options: WidgetOptions;
  handlers: WidgetHandlers;
}

export interface WidgetOptions {
  isVisible: boolean;
  theme: ResolvedTheme;
  fonts: TerminalFonts;
  searching?: boolean;
}

/** A slot made before its view, with the widget it may hold, handed over to the view. */
export interface TakenSlot {
  readonly slot: WidgetSlot<TerminalWidget>;
  /** The slot's widgets read the view's inputs from now on, and each one made is reported. */
  adopt(inputs: () => WidgetInputs, made: (widget: TerminalWidget | null) => void): WidgetSlot<TerminalWidget>;
}

/**
 * Makes a widget at the pane's grid, so what it parses before its first fit wraps as it will be
 * shown; `latest` is read at creation and on each key.
 */
export function makeTerminalWidget(latest: () => WidgetInputs, slot: WidgetSlot<TerminalWidget>): TerminalWidget {
  const { options: now } = latest();
  const terminal = new Terminal({
    ...usePaneSize.getState().grid,
    // The search add-on highlights matches (and reports its counts) through decorations,
    // which xterm.js still counts as proposed API.
    allowProposedApi: true,
    cursorBlink: now.isVisible,
    theme: terminalPalette(now.theme),
    // OSC 8 links open as plain ones do, without the engine's own prompt; mail addresses too.
    linkHandler: { activate: (_event, uri) => openTerminalLink(uri), allowNonHttpProtocols: true },
    ...fontOptions(now.fonts),
  });
  const fit = new FitAddon();
  const search = new SearchAddon();
  terminal.loadAddon(fit);
  terminal.loadAddon(search);
  const resultsNotice = search.onDidChangeResults((e) => latest().handlers.onSearchResults(e));
  terminal.loadAddon(new WebLinksAddon((_event, uri) => openTerminalLink(uri)));
  terminal.attachCustomKeyEventHandler((e) => {
    const toWidget = latest().handlers.onKey(e);
    if (toWidget) slot.keyReachesWidget();
    return toWidget;
  });
  openForPaletteRequests(terminal);
  leaveColorQueriesToPage(terminal);
  const dispose = () => {
    resultsNotice.dispose();
    terminal.dispose();
  };
  return { terminal, fit, search, dispose };
}

export function useTerminalWidget(
  container: RefObject<HTMLDivElement | null>,
  options: WidgetOptions,
  handlers: WidgetHandlers,
  taken?: TakenSlot,
): { widget: TerminalWidget | null; slot: WidgetSlot<TerminalWidget> } {
  const [widget, setWidget] = useState<TerminalWidget | null>(() => taken?.slot.current ?? null);
  const latest = useRef({ options, handlers });
  useLayoutEffect(() => {
    latest.current = { options, handlers };
  });

  // The widget is made on its view's first show, or while hidden when a request of its bee needs
  // the terminal's state; a hidden view's channel brings no output to parse. Its DOM waits for
  // the first show. A slot made before the view (its bee ran hidden) comes with the view's session.
  const [slot] = useState(() => {
    if (taken) return taken.adopt(() => latest.current, setWidget);
    const made: WidgetSlot<TerminalWidget> = new WidgetSlot<TerminalWidget>(
      () => makeTerminalWidget(() => latest.current, made),
      setWidget,
    );
    return made;
  });
  useEffect(() => () => slot.dispose(), [slot]);
  useLayoutEffect(() => {
    if (options.isVisible) slot.ensure();
  }, [slot, options.isVisible]);

  // In the same commit that shows or hides the view, before the sizing hook fits and focuses it.
  const settled = useRef<Terminal | null>(null);
  useLayoutEffect(() => {
    const element = container.current;
    if (!widget || !element || !options.isVisible) return;
    placeWidget(widget.terminal, element);
    safeFit(widget.fit);
    const delays = settled.current === widget.terminal ? [] : SETTLE_FIT_DELAYS_MS;
    settled.current = widget.terminal;
    const timers = delays.map((ms) => setTimeout(() => safeFit(widget.fit), ms));
    // What an input method commits is the user's input, held like keys while a replay is parsed.
    const composed = () => slot.compositionEnded();
    element.addEventListener("compositionend", composed);
    const unwirePrimary = wirePrimarySelection(widget.terminal, element, (text) => slot.paste(text));
    return () => {
      timers.forEach(clearTimeout);
      element.removeEventListener("compositionend", composed);
      unwirePrimary();
      liftWidget(widget.terminal);
    };
  }, [container, widget, slot, options.isVisible]);

  // A hidden view takes new colours and fonts at once but neither redraws nor refits for them:
  // being shown does both.
  const terminal = widget?.terminal;
  const searching = options.searching === true;
  useEffect(() => {
    if (!terminal) return;
    terminal.options.theme = searching ? searchingPalette(options.theme) : terminalPalette(options.theme);
    if (latest.current.options.isVisible) terminal.refresh(0, terminal.rows - 1);
  }, [terminal, options.theme, searching]);

  const { terminalFont, terminalFontSize, fontWeight, boldFontWeight, lineHeight, letterSpacing } = options.fonts;
  useEffect(() => {
    if (!widget) return;
    Object.assign(
      widget.terminal.options,
      fontOptions({ terminalFont, terminalFontSize, fontWeight, boldFontWeight, lineHeight, letterSpacing }),
    );
    if (latest.current.options.isVisible) safeFit(widget.fit);
  }, [widget, terminalFont, terminalFontSize, fontWeight, boldFontWeight, lineHeight, letterSpacing]);

  useEffect(() => {
    if (terminal) terminal.options.cursorBlink = options.isVisible;
  }, [terminal, options.isVisible]);

  useEffect(() => {
    const element = container.current;
    if (!terminal || !element || !options.isVisible) return;
    return restCursorWhenIdle(terminal, element);
  }, [container, terminal, options.isVisible]);

  return { widget, slot };
}
