// The bottom bar of the changes panel for a running agent: three ready requests and a free
// question, each typed into the agent's terminal followed by Enter.

import { useState } from "react";
import { useTranslation } from "../i18n";
import { typeIntoBee } from "../terminal/inputRoute";
import { SendIcon } from "./changesIcons";

export const AGENT_REQUESTS = {
  commit: "commit all changes with a descriptive message",
  createPr: "create a pull request for the current changes",
  revertAll: "revert all uncommitted changes using git checkout",
} as const;

/** Types `text` into the bee's terminal and presses Enter, the way the user's keys go. */
export function sendToAgent(beeId: string, text: string): void {
  typeIntoBee(beeId, `${text}\r`);
}

export function AgentBar({ beeId, onSent }: { beeId: string; onSent: () => void }) {
  const t = useTranslation();
  const [question, setQuestion] = useState("");
  const send = (text: string) => {
    sendToAgent(beeId, text);
    onSent();
  };
  const ask = () => {
    if (question.trim() === "") return;
    const text = question;
    setQuestion("");
    send(text);
  };
  return (
    <div className="quab-agent-bar">
      <button type="button" className="quab-agent-action" onClick={() => send(AGENT_REQUESTS.commit)}>
        {t("changes.commit")}
      </button>
      <button type="button" className="quab-agent-action" onClick={() => send(AGENT_REQUESTS.createPr)}>
        {t("changes.createPr")}
      </button>
      <button
        type="button"
        className="quab-agent-action quab-agent-action--danger"
        onClick={() => send(AGENT_REQUESTS.revertAll)}
      >
        {t("changes.revertAll")}
      </button>
      <div className="quab-agent-ask">
        <input
          className="quab-agent-ask-field"
          value={question}
          placeholder={t("changes.askAgent")}
          onChange={(e) => setQuestion(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              ask();
            }
          }}
        />
        <button
          type="button"
          className="quab-agent-send"
          title={t("changes.send")}
          aria-label={t("changes.send")}
          disabled={question.trim() === ""}
          onClick={ask}
        >
          <SendIcon size={14} />
        </button>
      </div>
    </div>
  );
}
