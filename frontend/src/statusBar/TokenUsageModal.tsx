// The breakdown of one bee's tokens and cost, drawn on the page body above everything. It
// follows the token store while open, so the figures keep counting.

import { createPortal } from "react-dom";
import { CloseIcon } from "../components/icons";
import { formatCost, formatTokens } from "../format";
import { useTranslation } from "../i18n";
import { useBeeStore } from "../stores/beeStore";
import { useTokenStore } from "../stores/tokenStore";
import { cacheHitRate, inputTotal } from "./tokenFigures";
import "./tokenModal.css";

interface TokenUsageModalProps {
  beeId: string;
  onClose: () => void;
}

interface RowProps {
  label: string;
  value: string;
  /** The exact count, shown on hover. */
  exact?: number;
  className?: string;
}

function Row({ label, value, exact, className = "" }: RowProps) {
  return (
    <div className={`quab-token-row ${className}`}>
      <span>{label}</span>
      <span className="quab-token-value" title={exact === undefined ? undefined : exact.toLocaleString()}>
        {value}
      </span>
    </div>
  );
}

const Divider = () => <div className="quab-token-divider" />;

export function TokenUsageModal({ beeId, onClose }: TokenUsageModalProps) {
  const t = useTranslation();
  const entry = useTokenStore((s) => s.tokens.get(beeId));
  const beeName = useBeeStore((s) => s.bees.get(beeId)?.name) ?? beeId;
  if (!entry) return null;

  const input = inputTotal(entry);
  const total = input + entry.outputTokens;
  const hitRate = cacheHitRate(entry);
  const rows = (
    <>
      <Row label={t("tokenModal.inputTokens")} value={formatTokens(entry.inputTokens)} exact={entry.inputTokens} />
      <Row
        label={t("tokenModal.cacheRead")}
        value={formatTokens(entry.cacheReadTokens)}
        exact={entry.cacheReadTokens}
      />
      <Row
        label={t("tokenModal.cacheCreation")}
        value={formatTokens(entry.cacheCreationTokens)}
        exact={entry.cacheCreationTokens}
      />
      {hitRate !== null && <Row label={t("tokenModal.cacheHitRate")} value={`${hitRate}%`} />}
      <Divider />
      <Row label={t("tokenModal.outputTokens")} value={formatTokens(entry.outputTokens)} exact={entry.outputTokens} />
      <Divider />
      <Row label={t("tokenModal.total")} value={formatTokens(total)} exact={total} className="quab-token-row--total" />
      {entry.totalCostUsd > 0 && (
        <Row label={t("tokenModal.cost")} value={formatCost(entry.totalCostUsd)} className="quab-token-row--cost" />
      )}
    </>
  );

  return createPortal(
    <div className="quab-token-backdrop" data-testid="token-backdrop" onClick={onClose}>
      <div
        className="quab-token-modal"
        role="dialog"
        aria-modal="true"
        aria-label={t("tokenModal.title")}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="quab-token-header">
          <div>
            <div className="quab-token-title">{t("tokenModal.title")}</div>
            <div className="quab-token-bee">{beeName}</div>
          </div>
          <button type="button" className="quab-token-close" aria-label={t("confirm.close")} onClick={onClose}>
            <CloseIcon size={14} />
          </button>
        </div>
        <div className="quab-token-rows">{rows}</div>
      </div>
    </div>,
    document.body,
  );
}
