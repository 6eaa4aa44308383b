// The frame every dialog shares: a darkened backdrop and a centred box with a title row. What a
// click on the backdrop does, and whether there is a close cross, is each dialog's own choice.

import type { KeyboardEvent, ReactNode } from "react";
import { useEffect, useId, useRef } from "react";
import { CloseIcon } from "../components/icons";
import "./dialogs.css";

export interface ModalProps {
  title: string;
  /** Box width in pixels. */
  width: number;
  children: ReactNode;
  footer?: ReactNode;
  onClose?: () => void;
  closeLabel?: string;
  onBackdropClick?: () => void;
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  /** Escape anywhere in the box calls this; the key goes no further. */
  onEscape?: () => void;
  /** A box whose middle part scrolls, for long forms. */
  scrolling?: boolean;
  /** Focus the box itself, so its keys work before any field is focused. */
  focusBox?: boolean;
}

export function Modal(props: ModalProps) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  const focusBox = props.focusBox === true;
  useEffect(() => {
    if (focusBox) box.current?.focus();
  }, [focusBox]);
  return (
    <div
      className="quab-dialog-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) props.onBackdropClick?.();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={props.scrolling ? "quab-dialog quab-dialog--scrolling" : "quab-dialog"}
        style={{ width: props.width }}
        tabIndex={-1}
        ref={box}
        onKeyDown={(e) => {
          if (props.onEscape && e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            props.onEscape();
            return;
          }
          props.onKeyDown?.(e);
        }}
      >
        <div className="quab-dialog-header">
          <h2 id={titleId} className="quab-dialog-title">
            {props.title}
          </h2>
          {props.onClose && (
            <button
              type="button"
              className="quab-dialog-close"
              aria-label={props.closeLabel}
              title={props.closeLabel}
              onClick={props.onClose}
            >
              <CloseIcon size={16} />
            </button>
          )}
        </div>
        <div className="quab-dialog-body">{props.children}</div>
        {props.footer && <div className="quab-dialog-footer">{props.footer}</div>}
      </div>
    </div>
  );
}
