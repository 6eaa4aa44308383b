// Draws the open context menu: rows, dividers, hints and submenus that open to the right after a
// short hover. A press outside the menu or Escape closes it.

import { useEffect, useRef, useState } from "react";
import "./ContextMenu.css";
import { ChevronRightIcon } from "./icons";
import {
  closeContextMenu,
  MENU_MIN_WIDTH,
  menuPosition,
  SUBMENU_CLOSE_DELAY_MS,
  SUBMENU_MIN_WIDTH,
  SUBMENU_OPEN_DELAY_MS,
  useContextMenuStore,
  type ContextMenuItem,
} from "./contextMenuState";

function runAndClose(item: ContextMenuItem) {
  closeContextMenu();
  item.action();
}

function MenuRow({ item }: { item: ContextMenuItem }) {
  const [subOpen, setSubOpen] = useState(false);
  const openTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const closeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const hasSubmenu = !!item.children && item.children.length > 0;
  // A disabled row does nothing, its submenu included.
  const hasChildren = hasSubmenu && !item.disabled;

  useEffect(
    () => () => {
      clearTimeout(openTimer.current);
      clearTimeout(closeTimer.current);
    },
    [],
  );

  if (item.separator) return <div className="quab-menu-separator" role="separator" />;

  const cancelClose = () => {
    clearTimeout(closeTimer.current);
    closeTimer.current = undefined;
  };
  const scheduleClose = () => {
    clearTimeout(openTimer.current);
    cancelClose();
    closeTimer.current = setTimeout(() => setSubOpen(false), SUBMENU_CLOSE_DELAY_MS);
  };
  const enterRow = () => {
    if (!hasChildren) return;
    cancelClose();
    clearTimeout(openTimer.current);
    openTimer.current = setTimeout(() => setSubOpen(true), SUBMENU_OPEN_DELAY_MS);
  };

  const className = [
    "quab-menu-item",
    item.danger ? "quab-menu-item--danger" : "",
    item.disabled ? "quab-menu-item--disabled" : "",
  ]
    .filter(Boolean)
    .join(" ");

  return (
    <div className="quab-menu-row">
      <div
        role="menuitem"
        aria-disabled={item.disabled || undefined}
        aria-haspopup={hasSubmenu || undefined}
        aria-expanded={hasChildren ? subOpen : undefined}
        className={className}
        onMouseEnter={enterRow}
        onMouseLeave={hasChildren ? scheduleClose : undefined}
        onClick={() => {
          if (!item.disabled) runAndClose(item);
        }}
      >
        <span className="quab-menu-label">{item.label}</span>
        {item.shortcut && <span className="quab-menu-shortcut">{item.shortcut}</span>}
        {hasSubmenu && <ChevronRightIcon size={12} className="quab-menu-chevron" />}
      </div>
      {hasChildren && subOpen && (
        <div
          role="menu"
          className="quab-menu quab-submenu"
          style={{ minWidth: SUBMENU_MIN_WIDTH }}
          onMouseEnter={cancelClose}
          onMouseLeave={scheduleClose}
        >
          {item.children!.map((child, i) => (
            <MenuRow key={i} item={child} />
          ))}
        </div>
      )}
    </div>
  );
}

export function ContextMenu() {
  const menu = useContextMenuStore((s) => s.menu);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menu) return;
    const onPress = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) closeContextMenu();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeContextMenu();
    };
    document.addEventListener("mousedown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [menu]);

  if (!menu) return null;
  const { left, top } = menuPosition(menu.x, menu.y, menu.items.length, {
    width: window.innerWidth,
    height: window.innerHeight,
  });
  return (
    <div
      ref={root}
      role="menu"
      className="quab-menu"
      style={{ position: "fixed", left, top, minWidth: MENU_MIN_WIDTH }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {menu.items.map((item, i) => (
        <MenuRow key={i} item={item} />
      ))}
    </div>
  );
}
